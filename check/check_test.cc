/*
 * Drives check_table over pen tables and feature tables given as text, and checks each Diagnostic
 * it returns field by field: code, severity, 1-based byte range, text, detail, arguments and
 * related places. Most tests run a table of cases through check_text, and only picks out the
 * single diagnostic with a given code so the order of the rest does not matter. Feature-table
 * cases check that loader messages land on the source line. They also check that errors in the
 * translated pen table move back to the feature-table line, with a related place naming the
 * feature.
 */
#include "check/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/codepage.h"

namespace {

// Checks text under the name given, with the default options but for the
// code page.
CheckResult check_text(const std::string& name, const std::string& text, const CodePage* page = nullptr) {
  // Only the code page is set, so warning switches and units stay at their defaults; a null page
  // leaves the default 1252 reading.
  CheckOptions options;
  options.code_page = page;
  CheckResult result;
  check_table(name, reinterpret_cast<const unsigned char*>(text.data()), text.size(), options, &result);
  return result;
}

// The one diagnostic of result with code, failing the test when there is
// not exactly one.
const Diagnostic* only(const CheckResult& result, const std::string& code) {
  // Every diagnostic is scanned instead of stopping at the first match, so a duplicate code is
  // reported; with two matches the later one is returned, with none null, which callers test
  // before dereferencing.
  const Diagnostic* found = nullptr;
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.code != code)
      continue;
    EXPECT_EQ(found, nullptr) << "two diagnostics " << code;
    found = &diagnostic;
  }
  EXPECT_NE(found, nullptr) << "no diagnostic " << code;
  return found;
}

TEST(CheckTable, PenTableErrorsNameTheirRange) {
  struct Case {
    const char* what;
    const char* source;
    const char* code;
    Severity severity;
    std::int32_t line, column, end_line, end_column;
    const char* text;
    const char* detail = "";
    std::int32_t related_line = 0;  // the one related place's line, 0 for none
  };
  const Case cases[] = {
      {"unknown word", "units = 2\nweight = bad\n", "0DF2806C", Severity::Error, 2, 10, 2, 13,
       "unknown word \"bad\": it is neither a keyword nor a predefined variable nor a named constant."},
      {"unknown word after a tab", "if (level .eq. 1) then\n\tweight = bad\nendif\n", "0DF2806C", Severity::Error, 2,
       11, 2, 14, "unknown word \"bad\": it is neither a keyword nor a predefined variable nor a named constant."},
      {"syntax error", "if 5 then\nstop\nendif\n", "0DF2807C", Severity::Error, 1, 4, 1, 5,
       "syntax error after \"if\" at \"5\"; \"(\" expected."},
      {"syntax error at the end of the input", "if (level .eq. 1) then\n    weight = 2\n", "0DF2809C",
       Severity::Error, 4, 1, 4, 1, "syntax error in the statements after \"then\" at \"\".", "", 1},
      {"semantic error", "weight = \"heavy\"\n", "0DF28114", Severity::Error, 1, 10, 1, 17,
       "the types do not go together (a case value and the switch expression, the two sides of a comparison, "
       "or a value and the variable it is assigned to).",
       "\"weight\" is an integer; the value is a string"},
      {"a string over lines", "characters = \"a\nb\" + 1\n", "0DF2812C", Severity::Error, 1, 14, 2, 7,
       "an arithmetic operator or a minus sign is applied to a type it does not take."},
      {"a byte-order mark is not counted", "\xEF\xBB\xBFweight = bad\n", "0DF2806C", Severity::Error, 1, 10, 1, 13,
       "unknown word \"bad\": it is neither a keyword nor a predefined variable nor a named constant."},
      {"a warning tabvet prints without a line still names the number", "weight = 99999999999999999999\n",
       "0DF28010", Severity::Warning, 1, 10, 1, 30,
       "the number \"99999999999999999999\" cannot be converted exactly or is out of range; the value it "
       "converted to is used."},
      {"an empty table", "", "0DF2802C", Severity::Error, 0, 0, 0, 0,
       "The input file is empty or cannot be read in full, or an output was read past its end."},
  };
  for (const Case& c : cases) {
    CheckResult result = check_text("t.pt", c.source);
    EXPECT_FALSE(result.feature_table) << c.what;
    EXPECT_NE(result.error_class, 0) << c.what;
    const Diagnostic* d = only(result, c.code);
    if (d == nullptr)
      continue;
    EXPECT_EQ(d->path, "t.pt") << c.what;
    EXPECT_EQ(d->severity, c.severity) << c.what;
    EXPECT_EQ(d->line, c.line) << c.what;
    EXPECT_EQ(d->column, c.column) << c.what;
    EXPECT_EQ(d->end_line, c.end_line) << c.what;
    EXPECT_EQ(d->end_column, c.end_column) << c.what;
    EXPECT_EQ(d->text, c.text) << c.what;
    EXPECT_EQ(d->detail, c.detail) << c.what;
    // ASSERT rather than EXPECT, because related[0] is read next and must exist.
    ASSERT_EQ(d->related.size(), c.related_line == 0 ? 0u : 1u) << c.what;
    if (c.related_line != 0) {
      EXPECT_EQ(d->related[0].line, c.related_line) << c.what;
    }
  }
}

TEST(CheckTable, DiagnosticsComeInTheOrderOfTheCompileWithTheirArguments) {
  // Two errors on different lines come back in source order; each argument list starts with the
  // line number as text, then the offending word, and together they give error class 3.
  CheckResult result = check_text("t.pt", "weight = bad\nif 5 then\n");
  ASSERT_EQ(result.diagnostics.size(), 2u);
  EXPECT_EQ(result.diagnostics[0].code, "0DF2806C");
  EXPECT_EQ(result.diagnostics[0].arguments, (std::vector<std::string>{"1", "bad"}));
  EXPECT_EQ(result.diagnostics[1].code, "0DF2807C");
  EXPECT_EQ(result.diagnostics[1].arguments, (std::vector<std::string>{"2", "5"}));
  EXPECT_EQ(result.error_class, 3);
}

TEST(CheckTable, ArgumentsAndTextAreReadInTheCodePage) {
  // The same byte 0xE9 becomes U+0439 under code page 1251 and U+00E9 under the default, in both
  // the arguments and the message text.
  const CodePage* cyrillic = find_code_page(1251);
  ASSERT_NE(cyrillic, nullptr);
  CheckResult result = check_text("t.pt", "weight = \xE9\n", cyrillic);
  const Diagnostic* d = only(result, "0DF2806C");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->arguments, (std::vector<std::string>{"1", "\xD0\xB9"}));  // U+0439
  EXPECT_NE(d->text.find("\"\xD0\xB9\""), std::string::npos) << d->text;
  CheckResult western = check_text("t.pt", "weight = \xE9\n");
  d = only(western, "0DF2806C");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->arguments, (std::vector<std::string>{"1", "\xC3\xA9"}));  // U+00E9 in 1252
}

TEST(CheckTable, TextKeepsArgumentsToTheirFirstLine) {
  // An operator word without its closing dot runs on to the next dot, over
  // the line end; the message shows its first line, the argument all of it.
  CheckResult result = check_text("t.pt", "weight = 1 .b\nc. stop\n");
  const Diagnostic* d = only(result, "0DF2806C");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->arguments, (std::vector<std::string>{"1", ".b\nc."}));
  EXPECT_EQ(d->text, "unknown word \".b\": it is neither a keyword nor a predefined variable nor a named constant.");
  EXPECT_EQ(d->line, 1);
  EXPECT_EQ(d->end_line, 2);
}

TEST(CheckTable, CleanTableCompiledFileAndWarningPass) {
  // One result object serves all three calls; compiled input is only recognised, so no diagnostics
  // come back and the call still returns true.
  CheckResult result;
  CheckOptions options;
  const std::string clean = "if (level .eq. 1) then\n    weight = 2\nendif\n";
  EXPECT_TRUE(check_table("t.pt", reinterpret_cast<const unsigned char*>(clean.data()), clean.size(), options,
                          &result));
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_EQ(result.error_class, 0);

  const unsigned char compiled[] = {1, 0, 0, 0, 'x', 'y'};
  EXPECT_TRUE(check_table("t.ptc", compiled, sizeof compiled, options, &result));
  EXPECT_TRUE(result.compiled_file);
  EXPECT_TRUE(result.diagnostics.empty());

  // A number too large to convert exactly is only a warning, so with the default switches
  // check_table still returns true.
  const std::string warned = "case_sensitive = 99999999999\n";
  EXPECT_TRUE(check_table("t.pt", reinterpret_cast<const unsigned char*>(warned.data()), warned.size(), options,
                          &result));
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(result.diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(result.diagnostics[0].code, "0DF28010");
}

TEST(CheckTable, EachCallStartsAfresh) {
  // The clean call in between must not see the first call's error, and the repeated call must
  // report the same column and text, so nothing carries over between calls.
  const std::string broken = "weight = bad\n";
  CheckResult first = check_text("a.pt", broken);
  CheckResult clean = check_text("b.pt", "stop\n");
  CheckResult again = check_text("a.pt", broken);
  EXPECT_TRUE(clean.diagnostics.empty());
  ASSERT_EQ(again.diagnostics.size(), first.diagnostics.size());
  EXPECT_EQ(again.diagnostics[0].column, first.diagnostics[0].column);
  EXPECT_EQ(again.diagnostics[0].text, first.diagnostics[0].text);
}

TEST(CheckTable, FeatureTableLoaderErrorIsAtItsLine) {
  const std::string table = "MR_FETBL\nname: a\n  def: nonsense .eq. 1\nsym:\n";
  CheckResult result = check_text("bad.ft", table);
  EXPECT_TRUE(result.feature_table);
  EXPECT_NE(result.error_class, 0);
  ASSERT_GE(result.diagnostics.size(), 3u);
  const Diagnostic& unknown = result.diagnostics[0];
  EXPECT_EQ(unknown.code, "0DE48022");
  EXPECT_EQ(unknown.text, "unknown comparison name \"nonsense\".");
  // The loader names a line but no range: the line from its first word.
  EXPECT_EQ(unknown.line, 3);
  EXPECT_EQ(unknown.column, 3);
  EXPECT_EQ(unknown.end_line, 3);
  EXPECT_EQ(unknown.end_column, 23);
  EXPECT_EQ(result.diagnostics[1].code, "0DE4801A");
  EXPECT_EQ(result.diagnostics[1].line, 3);

  // Then the line tabvet prints outside its catalog, and the errors of the
  // table compiled as a pen table, which say so.
  const Diagnostic& not_loaded = result.diagnostics[2];
  EXPECT_EQ(not_loaded.code, "feature-table-not-loaded");
  EXPECT_EQ(not_loaded.severity, Severity::Warning);
  EXPECT_EQ(not_loaded.text, "Error loading feature table bad.ft");
  EXPECT_EQ(not_loaded.line, 0);
  // The compile's own explanation comes first: "name" is close to lname.
  const std::string said = "the feature table did not load, so it was compiled as a pen table";
  // From the fourth diagnostic on, every message comes from compiling the same text as a pen table
  // (codes starting 0DF2), and each detail says why; a suggestion the compile made stays in front,
  // joined by "; ".
  for (std::size_t i = 3; i < result.diagnostics.size(); ++i) {
    const Diagnostic& d = result.diagnostics[i];
    EXPECT_EQ(d.code.substr(0, 4), "0DF2");
    if (d.code == "0DF2806C" && d.arguments.back() == "name") {
      EXPECT_EQ(d.detail, "did you mean \"lname\"?; " + said);
    } else {
      EXPECT_EQ(d.detail, said) << d.text;
    }
  }
}

TEST(CheckTable, FeatureTableLoaderCountsPiecesOfALongLineButTheDiagnosticNamesTheLine) {
  // The reader reads 999 characters of the comment line as one line and the
  // rest as the next, which has no "="; the lines after count one more.
  const std::string table = "MR_FETBL\nname: a\ndef: level .eq. 1\nsym: weight = 3\n!" + std::string(1000, 'x') +
                            "\r\nname: b\r\ndef: nonsense .eq. 1\nsym: weight = 2\n";
  CheckResult result = check_text("long.ft", table);
  const Diagnostic* piece = only(result, "0DE4802A");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->arguments[0], "6");  // the reader's number
  EXPECT_EQ(piece->line, 5);
  EXPECT_EQ(piece->column, 1000);
  EXPECT_EQ(piece->end_column, 1002);
  const Diagnostic* unknown = only(result, "0DE48022");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->arguments[0], "8");
  EXPECT_EQ(unknown->line, 7);
  EXPECT_EQ(unknown->column, 1);
  EXPECT_EQ(unknown->end_column, 21);
}

TEST(CheckTable, TranslatedTableErrorIsAtTheFeatureTableLineNamingTheFeature) {
  struct Case {
    const char* what;
    const char* table;
    const char* code;
    std::int32_t line, column, end_column;
    const char* detail;
    std::int32_t feature_line;  // 0: no feature, no related location
    const char* feature;
  };
  const Case cases[] = {
      {"a verbatim value in a feature",
       "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\nendcap  =  c\n", "0DF2806C", 7, 12, 13,
       "in feature roads, line 6 of the translated pen table", 2, "roads"},
      {"a child feature",
       "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\nname: roads.hatched\ndef:\nweight .eq. 2\n"
       "sym:\npattern = 12\n",
       "0DF28114", 11, 11, 13,
       "\"pattern\" is a string; the value is an integer; in feature roads.hatched, line 6 of the translated pen "
       "table",
       7, "roads.hatched"},
      {"a global setting", "MR_FETBL\nglobal:\nunits = in\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\n",
       "0DF280C4", 3, 9, 11, "line 2 of the translated pen table", 0, nullptr},
      {"a value the translation rewrites marks the whole line",
       "MR_FETBL\nglobal:\n weight_base = 1e999\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\n", "0DF2806C", 3, 2,
       21, "line 2 of the translated pen table", 0, nullptr},
  };
  for (const Case& c : cases) {
    CheckResult result = check_text("roads.ft", c.table);
    EXPECT_TRUE(result.feature_table) << c.what;
    EXPECT_NE(result.error_class, 0) << c.what;
    const Diagnostic* d = only(result, c.code);
    if (d == nullptr)
      continue;
    EXPECT_EQ(d->severity, Severity::Error) << c.what;
    EXPECT_EQ(d->line, c.line) << c.what;
    EXPECT_EQ(d->column, c.column) << c.what;
    EXPECT_EQ(d->end_line, c.line) << c.what;
    EXPECT_EQ(d->end_column, c.end_column) << c.what;
    EXPECT_EQ(d->detail, c.detail) << c.what;
    if (c.feature_line == 0) {
      EXPECT_TRUE(d->related.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(d->related.size(), 1u) << c.what;
    EXPECT_EQ(d->related[0].path, "roads.ft") << c.what;
    EXPECT_EQ(d->related[0].line, c.feature_line) << c.what;
    EXPECT_EQ(d->related[0].text, std::string("feature ") + c.feature) << c.what;
  }
}

TEST(CheckTable, TheCompilesExplanationAndRelatedPlaceJoinTheDiagnostic) {
  struct Case {
    const char* what;
    const char* name;
    const char* table;
    const char* code;
    const char* detail;
    std::int32_t related_line;  // 0: no related place
    std::int32_t related_column;
    const char* related_text;
  };
  const Case cases[] = {
      {"a word close to a variable", "a.pt", "wieght = 1\n", "0DF2806C", "did you mean \"weight\"?", 0, 0, ""},
      {"a word close to nothing", "a.pt", "zebra = 1\n", "0DF2806C", "", 0, 0, ""},
      {"a range error", "a.pt", "weight = 40\n", "0DF2814C", "\"weight\" takes 0 to 31; the value is 40", 0, 0, ""},
      {"an if left open", "a.pt", "weight = 1\nif (level .eq. 1) then\n    weight = 2\n", "0DF2809C", "", 2, 1,
       "the if opened here"},
      {"an if closed", "a.pt", "if (level .eq. 1) then\nweight = = 2\nendif\n", "0DF280C4", "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckResult result = check_text(c.name, c.table);
    const Diagnostic* d = only(result, c.code);
    if (d == nullptr)
      continue;
    EXPECT_EQ(d->detail, c.detail);
    const RelatedLocation* related = nullptr;
    // Related places whose text starts with "feature " are the feature pointers of translated
    // tables; they are skipped, and the last other place is kept.
    for (const RelatedLocation& place : d->related)
      if (place.text.rfind("feature ", 0) != 0)
        related = &place;
    if (c.related_line == 0) {
      EXPECT_EQ(related, nullptr);
      continue;
    }
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(related->path, c.name);
    EXPECT_EQ(related->line, c.related_line);
    EXPECT_EQ(related->column, c.related_column);
    EXPECT_EQ(related->text, c.related_text);
  }
}

TEST(CheckTable, AWarningTabvetPrintsWithoutALineIsAtTheFeatureTableLineOfItsNumber) {
  CheckResult result =
      check_text("roads.ft", "MR_FETBL\nname: roads\ndef:\nlevel .eq. 99999999999999\nsym:\ncolor = 3\n");
  EXPECT_TRUE(result.feature_table);
  EXPECT_EQ(result.error_class, 0);
  const Diagnostic* d = only(result, "0DF28010");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->severity, Severity::Warning);
  EXPECT_EQ(d->line, 4);
  EXPECT_EQ(d->column, 12);
  EXPECT_EQ(d->end_column, 26);
  EXPECT_EQ(d->detail.rfind("in feature roads, line ", 0), 0u) << d->detail;
}

TEST(CheckTable, CleanFeatureTablePasses) {
  // A feature table that loads and translates cleanly gives no diagnostics at all, not even the
  // not-loaded warning.
  CheckResult result = check_text("roads.ft", "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\n");
  EXPECT_TRUE(result.feature_table);
  EXPECT_EQ(result.error_class, 0);
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST(CheckTable, IncompleteTranslationIsAnErrorOfItsOwn) {
  // More nested features than the translator writes.
  std::string table = "MR_FETBL\n";
  std::string name = "n";
  for (int depth = 1; depth <= 101; ++depth) {
    table += "name: " + name + "\ndef: level .eq. " + std::to_string(depth % 60 + 1) + "\nsym:\n";
    name += ".n";
  }
  CheckResult result = check_text("deep.ft", table);
  EXPECT_TRUE(result.feature_table);
  EXPECT_NE(result.error_class, 0);
  ASSERT_FALSE(result.diagnostics.empty());
  const Diagnostic& last = result.diagnostics.back();
  EXPECT_EQ(last.code, "feature-table-incomplete");
  EXPECT_EQ(last.severity, Severity::Error);
  EXPECT_EQ(last.text, "the feature table was not translated completely");
  EXPECT_NE(only(result, "0DE4804A"), nullptr);
}

}  // namespace
