/*
 * Tests the source warnings and the switch words of check/warnings.h through their public
 * functions alone. A table of sources, each checked with every warning on, says either which
 * single diagnostic it gives (code, range and pieces of text and detail) or that it gives none. A
 * second test checks that an escape warns once per string and UTF-8 once per file, in order of
 * place. The switch tests apply command-line words in order, compare the codes and severity they
 * produce, and check that warning_switch_words rebuilds the same switches.
 */
#include "check/warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every warning on.
WarningSwitches all_on() {
  WarningSwitches switches;
  std::string problem;
  // EXPECT rather than ASSERT, since a gtest ASSERT can only stand in a function returning void.
  EXPECT_TRUE(apply_warning_switch("-Wall", &switches, &problem)) << problem;
  return switches;
}

// The default argument is evaluated anew at each call, so each call gets its own all-on switches;
// the path "t.pt" is what FindOrSkip expects back.
std::vector<Diagnostic> warnings_of(const std::string& source, bool feature_table = false,
                                    WarningSwitches switches = all_on()) {
  std::vector<Diagnostic> diagnostics;
  add_source_warnings("t.pt", source, feature_table, switches, &diagnostics);
  return diagnostics;
}

// A source, and the warning it gives (code, place, a piece of the text and
// of the detail), or none when code is empty.
struct SourceCase {
  const char* label;
  std::string source;
  bool feature_table;
  const char* code;
  // Columns start at the escape's backslash and end one past its last digit: in "lname =
  // 'P:\proj\101'" the backslash is column 17 and the closing quote, column 21, is the end.
  int line, column, end_line, end_column;
  const char* text_part;
  const char* detail_part;
};

// An escape takes at most three octal digits: "\2024" reports columns 12 to 16 and leaves the 4,
// and "\0815" reports only "\0" (11 to 13), as 8 is no octal digit. Empty text and detail parts
// match any text.
const SourceCase kSourceCases[] = {
    {"octal escape in a Windows path", "lname = 'P:\\proj\\101'\n", false, "octal-escape", 1, 17, 1, 21,
     "\"\\101\" is an octal escape: the string is stored as \"P:\\projA\"", "'P:\\proj\\134101'"},
    {"escape that makes a byte beyond ASCII", "lname = \"P:\\2024\\site.dgn\"\n", false, "octal-escape", 1, 12,
     1, 16, "stored as \"P:<82>4\\site.dgn\"", "\"P:\\134" "2024\\site.dgn\""},
    {"\\0 ends the string", "x = 1\nlname = 'A\\0815'\n", false, "octal-escape", 2, 11, 2, 13,
     "stored as \"A\"; \\0 ends it there", "'A\\134" "0815'"},
    {"string over two lines", "lname = 'a\nb\\7'\n", false, "octal-escape", 2, 2, 2, 4, "stored as \"a<0A>b<07>\"",
     ""},
    {"after a byte-order mark", "\xEF\xBB\xBFlname = '\\1'\n", false, "octal-escape", 1, 10, 1, 12, "", ""},
    {"escape in a feature table's value", "MR_FETBL x\nsym:\nlname = 'C:\\1x'\n", true, "octal-escape", 3, 12, 3,
     14, "", ""},
    {"UTF-8 letter", "x = 1\ncharacters = 'caf\xC3\xA9'\n", false, "utf8-source", 2, 18, 2, 20, "\"\xC3\xA9\" is stored as 2 bytes",
     "ANSI code page"},
    {"doubled backslashes", "lname = 'P:\\\\proj\\\\101'\n", false, "", 0, 0, 0, 0, "", ""},
    {"backslash before a letter or 8", "lname = 'a\\n\\t\\8\\9'\n", false, "", 0, 0, 0, 0, "", ""},
    {"backslash digit in a comment", "x = 1 ! 'P:\\101'\n# \\1\n; '\\2'\n", false, "", 0, 0, 0, 0, "", ""},
    {"comment character inside a string", "lname = 'a!b' ! \\1\n", false, "", 0, 0, 0, 0, "", ""},
    {"unclosed string", "lname = 'P:\\101\n", false, "", 0, 0, 0, 0, "", ""},
    {"escape of 256 or more: the compiler's error", "lname = '\\777'\n", false, "", 0, 0, 0, 0, "", ""},
    {"ASCII only", "color = 3\n", false, "", 0, 0, 0, 0, "", ""},
    {"Windows-1252 letter, no UTF-8", "characters = 'caf\xE9'\n", false, "", 0, 0, 0, 0, "", ""},
    {"byte-order mark alone", "\xEF\xBB\xBF" "color = 3\n", false, "", 0, 0, 0, 0, "", ""},
    {"feature name with a quote", "MR_FETBL x\nname: O'Brien \\1\ndef:\n1 .eq. 1\n", true, "", 0, 0, 0, 0, "", ""},
    {"feature-table comment line", "MR_FETBL x\n! '\\1'\nsym:\nweight = 1\n", true, "", 0, 0, 0, 0, "", ""},
};

TEST(SourceWarnings, FindOrSkip) {
  for (const SourceCase& test : kSourceCases) {
    SCOPED_TRACE(test.label);
    std::vector<Diagnostic> found = warnings_of(test.source, test.feature_table);
    // The streamed message is evaluated only when the expectation fails, that is when found is not
    // empty, so found[0] is then in range.
    if (test.code[0] == '\0') {
      EXPECT_TRUE(found.empty()) << found[0].code << ": " << found[0].text;
      continue;
    }
    // ASSERT ends the whole test, not just this case, so found[0] below is never read from an
    // empty vector.
    ASSERT_EQ(found.size(), 1u);
    const Diagnostic& warning = found[0];
    EXPECT_EQ(warning.code, test.code);
    EXPECT_EQ(warning.severity, Severity::Warning);
    EXPECT_EQ(warning.path, "t.pt");
    EXPECT_EQ(warning.line, test.line);
    EXPECT_EQ(warning.column, test.column);
    EXPECT_EQ(warning.end_line, test.end_line);
    EXPECT_EQ(warning.end_column, test.end_column);
    EXPECT_NE(warning.text.find(test.text_part), std::string::npos) << warning.text;
    EXPECT_NE(warning.detail.find(test.detail_part), std::string::npos) << warning.detail;
  }
}

TEST(SourceWarnings, OncePerStringAndUtf8OncePerFileInOrderOfPlace) {
  std::vector<Diagnostic> found = warnings_of("a = 'x\\1\\2'\nb = '\xC3\xA9' ! \xC3\xA9\nc = '\\3'\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].code, "octal-escape");
  EXPECT_EQ(found[0].line, 1);
  EXPECT_EQ(found[1].code, "utf8-source");
  EXPECT_EQ(found[1].line, 2);
  EXPECT_EQ(found[2].code, "octal-escape");
  EXPECT_EQ(found[2].line, 3);
}

TEST(WarningSwitches, OnOffAndErrors) {
  // One string holds both an escape (column 10) and a UTF-8 letter (column 12), so each case shows
  // which codes are on, with octal-escape first by place.
  const std::string source = "lname = '\\1\xC3\xA9'\n";
  struct SwitchCase {
    std::vector<const char*> words;
    std::vector<const char*> codes;
    Severity severity;
  };
  // Words apply in order, so a later -Wall turns back on what an earlier -Wno- turned off; -Werror
  // alone turns nothing on and so yields no diagnostics.
  const SwitchCase cases[] = {
      {{}, {}, Severity::Warning},
      {{"-Werror"}, {}, Severity::Error},
      {{"-Woctal-escape"}, {"octal-escape"}, Severity::Warning},
      {{"-Wall"}, {"octal-escape", "utf8-source"}, Severity::Warning},
      {{"-Wall", "-Wno-octal-escape"}, {"utf8-source"}, Severity::Warning},
      {{"-Wno-utf8-source", "-Wall"}, {"octal-escape", "utf8-source"}, Severity::Warning},
      {{"-Wutf8-source", "-Werror"}, {"utf8-source"}, Severity::Error},
  };
  for (const SwitchCase& test : cases) {
    WarningSwitches switches;
    std::string problem;
    std::string words;
    for (const char* word : test.words) {
      words += std::string(word) + " ";
      ASSERT_TRUE(apply_warning_switch(word, &switches, &problem)) << problem;
    }
    SCOPED_TRACE(words);
    std::vector<Diagnostic> found = warnings_of(source, false, switches);
    ASSERT_EQ(found.size(), test.codes.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].code, test.codes[i]);
      EXPECT_EQ(found[i].severity, test.severity);
    }
    // The words a worker is started with give the same switches.
    WarningSwitches again;
    // The words are fed to a fresh WarningSwitches, which only equals the original if every
    // enabled bit and -Werror come back.
    for (const std::string& word : warning_switch_words(switches))
      ASSERT_TRUE(apply_warning_switch(word, &again, &problem)) << problem;
    EXPECT_EQ(again.enabled, switches.enabled);
    EXPECT_EQ(again.as_errors, switches.as_errors);
  }
}

TEST(WarningSwitches, UnknownNamesAreRefused) {
  // A bare "-W" and a prefix of a name are refused like an unknown name; the problem lists the
  // known names, and switches stay untouched.
  for (const char* word : {"-Wnope", "-Wno-nope", "-W", "-Wocta"}) {
    SCOPED_TRACE(word);
    WarningSwitches switches;
    std::string problem;
    EXPECT_FALSE(apply_warning_switch(word, &switches, &problem));
    EXPECT_NE(problem.find("unknown warning"), std::string::npos);
    EXPECT_NE(problem.find("octal-escape, utf8-source"), std::string::npos) << problem;
    EXPECT_EQ(switches.enabled, 0u);
  }
}

}  // namespace
