/*
 * Checks diagnostic_text: the first line's path, place, severity and bracketed code, and the caret
 * lines drawn under the source line. Every diagnostic comes from diagnostic_at with path t.pt;
 * cases are tables of input and expected text, each labelled so a failure names its case. Most use
 * code page 1252; one uses 1251 to show that the shown line is decoded in the page given, while
 * caret positions still count bytes.
 */
#include "check/writers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A diagnostic of path t.pt with the place and code given.
Diagnostic diagnostic_at(std::int32_t line, std::int32_t column, std::int32_t end_line, std::int32_t end_column,
                         Severity severity = Severity::Error, const char* code = "0DF2806C",
                         const char* text = "unknown word \"bad\"") {
  // Defaults to an error with code 0DF2806C and a text quoting "bad", the word most sources below
  // put under the caret.
  Diagnostic diagnostic;
  diagnostic.path = "t.pt";
  diagnostic.line = line;
  diagnostic.column = column;
  diagnostic.end_line = end_line;
  diagnostic.end_column = end_column;
  diagnostic.severity = severity;
  diagnostic.code = code;
  diagnostic.text = text;
  return diagnostic;
}

const CodePage& page_1252() { return *find_code_page(1252); }

TEST(DiagnosticText, FirstLineNamesPathPlaceSeverityAndCode) {
  struct Case {
    const char* what;
    Diagnostic diagnostic;
    const char* expected;
  };
  const Case cases[] = {
      {"error", diagnostic_at(3, 10, 3, 13), "t.pt:3:10: error: unknown word \"bad\" [0DF2806C]\n"},
      {"warning with a message number",
       diagnostic_at(2, 8, 2, 12, Severity::Warning, "0DF28010", "inexact"),
       "t.pt:2:8: warning: inexact [0DF28010]\n"},
      {"warning with a name", diagnostic_at(0, 0, 0, 0, Severity::Warning, "feature-table-not-loaded", "not loaded"),
       "t.pt: warning: not loaded [-Wfeature-table-not-loaded]\n"},
      {"error with a name", diagnostic_at(0, 0, 0, 0, Severity::Error, "feature-table-incomplete", "incomplete"),
       "t.pt: error: incomplete [feature-table-incomplete]\n"},
      {"lower-case hex is a name", diagnostic_at(1, 1, 1, 2, Severity::Warning, "0df28010", "x"),
       "t.pt:1:1: warning: x [-W0df28010]\n"},
      {"no place", diagnostic_at(0, 0, 0, 0, Severity::Error, "0DF2802C", "empty"),
       "t.pt: error: empty [0DF2802C]\n"},
      {"a line without a column", diagnostic_at(4, 0, 0, 0), "t.pt:4: error: unknown word \"bad\" [0DF2806C]\n"},
  };
  for (const Case& c : cases) {
    // Without a caret the source is never looked at.
    EXPECT_EQ(diagnostic_text(c.diagnostic, "a\nb\nc\nd\n", page_1252(), false), c.expected) << c.what;
  }
}

TEST(DiagnosticText, CaretSitsUnderTheRange) {
  struct Case {
    const char* what;
    std::string source;
    Diagnostic diagnostic;
    const char* caret_lines;  // what follows the first line
  };
  // "weight = bad" at columns 10 to 13: nine blanks, "^" at byte index 9, then "~" for indices 10
  // and 11, as the end is exclusive. A range running onto a later line marks to its line's end: 16
  // bytes, caret at 13, "~" at 14 and 15. Columns count source bytes, so the byte E9 gets one
  // blank though its UTF-8 form is two bytes; an end past the line stops at it; the empty line
  // after the final line feed still exists.
  const Case cases[] = {
      {"a word", "units = 2\nweight = bad\n", diagnostic_at(2, 10, 2, 13), "weight = bad\n         ^~~\n"},
      {"a tab before the token stays a tab", "if (x) then\n\tweight = bad\n", diagnostic_at(2, 11, 2, 14),
       "\tweight = bad\n\t         ^~~\n"},
      {"tabs and blanks mixed", " \t weight\n", diagnostic_at(1, 4, 1, 10), " \t weight\n \t ^~~~~~\n"},
      {"a range over lines marks its first line to the end", "characters = \"ab\ncd\" stop\n",
       diagnostic_at(1, 14, 2, 4), "characters = \"ab\n             ^~~\n"},
      {"a byte that is no ASCII before the caret", "x\xE9 = bad\n", diagnostic_at(1, 6, 1, 9),
       "x\xC3\xA9 = bad\n     ^~~\n"},
      {"a byte that is no ASCII in the range", "w = \xE9t\xE9\n", diagnostic_at(1, 5, 1, 8),
       "w = \xC3\xA9t\xC3\xA9\n    ^~~\n"},
      {"an empty range still gets a caret", "stop\n", diagnostic_at(2, 1, 2, 1), "\n^\n"},
      {"a range that ends where it starts", "stop stop\n", diagnostic_at(1, 6, 1, 6), "stop stop\n     ^\n"},
      {"a carriage return before the line end is not shown", "a\r\nweight = bad\r\n", diagnostic_at(2, 10, 2, 13),
       "weight = bad\n         ^~~\n"},
      {"a last line without a line end", "a\nweight = bad", diagnostic_at(2, 10, 2, 13),
       "weight = bad\n         ^~~\n"},
      {"a range past the line end stops at it", "ab\n", diagnostic_at(1, 2, 1, 9), "ab\n ^\n"},
      {"no column marks the line from its first word", "  weight = bad\n", diagnostic_at(1, 0, 0, 0),
       "  weight = bad\n  ^~~~~~~~~~~~\n"},
      {"a byte-order mark is neither shown nor counted", "\xEF\xBB\xBFweight = bad\n",
       diagnostic_at(1, 10, 1, 13), "weight = bad\n         ^~~\n"},
      {"a line the source does not have shows nothing", "stop\n", diagnostic_at(5, 1, 5, 2), ""},
  };
  for (const Case& c : cases) {
    std::string text = diagnostic_text(c.diagnostic, c.source, page_1252(), true);
    // The first line ends at the first line feed; what follows is the caret lines, empty when the
    // source lacks the line.
    std::size_t first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos) << c.what;
    EXPECT_EQ(text.substr(first_end + 1), c.caret_lines) << c.what;
  }
}

TEST(DiagnosticText, CaretLinesFollowOnlyAPlace) {
  std::string source = "weight = bad\n";
  EXPECT_EQ(diagnostic_text(diagnostic_at(0, 0, 0, 0), source, page_1252(), true),
            "t.pt: error: unknown word \"bad\" [0DF2806C]\n");
  EXPECT_EQ(diagnostic_text(diagnostic_at(1, 10, 1, 13), source, page_1252(), false),
            "t.pt:1:10: error: unknown word \"bad\" [0DF2806C]\n");
}

TEST(DiagnosticText, SourceLineIsReadInTheCodePage) {
  const CodePage* cyrillic = find_code_page(1251);
  ASSERT_NE(cyrillic, nullptr);
  // Column 3 gives two blanks before "^", one per source byte, though the decoded letter takes two
  // UTF-8 bytes.
  std::string text = diagnostic_text(diagnostic_at(1, 3, 1, 4), "a \xC0\n", *cyrillic, true);
  EXPECT_EQ(text.substr(text.find('\n') + 1), "a \xD0\x90\n  ^\n");  // U+0410, not 1252's U+00C0
}

}  // namespace
