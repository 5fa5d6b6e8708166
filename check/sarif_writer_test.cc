/*
 * Checks the SARIF writer by parsing its log back as JSON and testing the tree: tool, sorted rules
 * and ordered results built from one fixed sample, the same text on every call, an empty run, the
 * encoding named from a code page, replacement of invalid UTF-8, and how artifact_uri turns paths
 * into relative references or file URIs. sample() has codes out of order, one of them twice, so
 * rule sorting and rule indices can be seen. Most tests read the log through parse_log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "check/writers.h"
#include "codepage/codepage.h"

namespace {

using Json = nlohmann::json;

// Sets only path, line, code and text; other fields keep Diagnostic's defaults, which the third
// sample's region of only startLine shows name no column or end.
Diagnostic record(std::string path, std::int32_t line, std::string code, std::string text) {
  Diagnostic diagnostic;
  diagnostic.path = std::move(path);
  diagnostic.line = line;
  diagnostic.code = std::move(code);
  diagnostic.text = std::move(text);
  return diagnostic;
}

// Three diagnostics in two files, codes out of order, one code twice.
std::vector<Diagnostic> sample() {
  std::vector<Diagnostic> diagnostics;
  // A message number with a full range, a detail and two related places; the second place has
  // column 0 and no text, so its location should have no startColumn and no message.
  Diagnostic first = record("b.pt", 4, "0DF28074", "syntax error in a statement list at \"x\".");
  first.column = 3;
  first.end_line = 4;
  first.end_column = 7;
  first.detail = "a statement was expected";
  first.related = {{"b.pt", 2, 1, "the if opened here"}, {"lib/c.ft", 9, 0, ""}};
  diagnostics.push_back(first);
  Diagnostic second = record("a.pt", 0, "unused-variable", "x is never read");
  second.severity = Severity::Warning;
  diagnostics.push_back(second);
  // Repeats the first code with another argument, so there is still one rule for it and neither
  // "x" nor "y" appears in its description.
  diagnostics.push_back(record("a.pt", 7, "0DF28074", "syntax error in a statement list at \"y\"."));
  return diagnostics;
}

// The writer ends the log with a line feed; parsing with exceptions off gives a discarded value on
// bad JSON, and the failure then prints the whole log instead of throwing.
Json parse_log(const std::string& log) {
  EXPECT_EQ(log.back(), '\n');
  Json json = Json::parse(log, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << log;
  return json;
}

TEST(SarifLog, WritesOneRunWithRulesAndResults) {
  Json log = parse_log(sarif_log(sample(), "1.2.3"));
  EXPECT_EQ(log["version"], "2.1.0");
  EXPECT_TRUE(log["$schema"].get<std::string>().ends_with("sarif-schema-2.1.0.json"));
  ASSERT_EQ(log["runs"].size(), 1u);
  const Json& run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"], "tabkit");
  EXPECT_EQ(run["tool"]["driver"]["version"], "1.2.3");
  EXPECT_FALSE(run["tool"]["driver"].contains("informationUri"));
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  // The two-argument sarif_log passes an empty encoding, so no defaultEncoding is written.
  EXPECT_FALSE(run.contains("defaultEncoding"));

  // One rule for each code, sorted; a message number's rule is described by
  // its built-in text, any other code's by its first diagnostic's text.
  const Json& rules = run["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["id"], "0DF28074");
  // The built-in text of 0DF28074 with "…" where its argument goes.
  EXPECT_EQ(rules[0]["shortDescription"]["text"], "syntax error in a statement list at \"\u2026\".");
  EXPECT_EQ(rules[1]["id"], "unused-variable");
  EXPECT_EQ(rules[1]["shortDescription"]["text"], "x is never read");

  // Results keep the order given.
  const Json& results = run["results"];
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]["ruleId"], "0DF28074");
  // Index 0 because rules are sorted by code: "0DF28074" sorts before "unused-variable" since '0'
  // < 'u'.
  EXPECT_EQ(results[0]["ruleIndex"], 0);
  EXPECT_EQ(results[0]["level"], "error");
  // The detail follows the text after one line feed.
  EXPECT_EQ(results[0]["message"]["text"], "syntax error in a statement list at \"x\".\na statement was expected");
  ASSERT_EQ(results[0]["locations"].size(), 1u);
  const Json& place = results[0]["locations"][0]["physicalLocation"];
  EXPECT_EQ(place["artifactLocation"]["uri"], "b.pt");
  EXPECT_EQ(place["region"], Json::parse(R"({"startLine":4,"startColumn":3,"endLine":4,"endColumn":7})"));
  const Json& related = results[0]["relatedLocations"];
  ASSERT_EQ(related.size(), 2u);
  EXPECT_EQ(related[0], Json::parse(R"({"id":0,"physicalLocation":{"artifactLocation":{"uri":"b.pt"},
      "region":{"startLine":2,"startColumn":1}},"message":{"text":"the if opened here"}})"));
  // Related ids count from 0 in the order given; column 0 and empty text drop startColumn and
  // message.
  EXPECT_EQ(related[1], Json::parse(R"({"id":1,"physicalLocation":{"artifactLocation":{"uri":"lib/c.ft"},
      "region":{"startLine":9}}})"));

  // A diagnostic about the whole file names no region.
  EXPECT_EQ(results[1]["ruleId"], "unused-variable");
  EXPECT_EQ(results[1]["ruleIndex"], 1);
  EXPECT_EQ(results[1]["level"], "warning");
  EXPECT_EQ(results[1]["message"]["text"], "x is never read");
  EXPECT_EQ(results[1]["locations"][0]["physicalLocation"], Json::parse(R"({"artifactLocation":{"uri":"a.pt"}})"));
  EXPECT_FALSE(results[1].contains("relatedLocations"));

  // The third result shares rule 0 with the first.
  EXPECT_EQ(results[2]["ruleIndex"], 0);
  EXPECT_EQ(results[2]["locations"][0]["physicalLocation"]["region"], Json::parse(R"({"startLine":7})"));
}

// The writer uses ordered JSON, so members come out in the order they are set; comparing positions
// in the text checks that order.
TEST(SarifLog, IsTheSameTextForTheSameDiagnostics) {
  // The order of members is fixed, so a log can be compared as text.
  std::string log = sarif_log(sample(), "1.0.0");
  EXPECT_EQ(log, sarif_log(sample(), "1.0.0"));
  EXPECT_LT(log.find("\"$schema\""), log.find("\"version\""));
  EXPECT_LT(log.find("\"ruleId\""), log.find("\"level\""));
  EXPECT_LT(log.find("\"startLine\""), log.find("\"endColumn\""));
}

// With no diagnostics both arrays are still written, empty.
TEST(SarifLog, OfNoDiagnosticsHasAnEmptyRun) {
  Json run = parse_log(sarif_log({}, "1.0.0"))["runs"][0];
  EXPECT_EQ(run["results"], Json::array());
  EXPECT_EQ(run["tool"]["driver"]["rules"], Json::array());
}

// The name comes from the page number: below 1000 it is "IBM" plus the number (437 → IBM437),
// otherwise "windows-" plus the number (1252 → windows-1252).
TEST(SarifLog, NamesTheCodePageAsTheEncoding) {
  struct Case {
    int code_page;
    const char* encoding;
  };
  for (Case c : {Case{1252, "windows-1252"}, Case{1250, "windows-1250"}, Case{437, "IBM437"}, Case{850, "IBM850"}}) {
    const CodePage* page = find_code_page(c.code_page);
    ASSERT_NE(page, nullptr) << c.code_page;
    Json run = parse_log(sarif_log(sample(), "1.0.0", *page))["runs"][0];
    EXPECT_EQ(run["defaultEncoding"], c.encoding);
    EXPECT_EQ(run["results"].size(), 3u);
  }
}

// Bytes that are not UTF-8 become U+FFFD (EF BF BD) when the log is dumped, while the control byte
// 0x01 survives as a JSON escape; the path's byte E9 is percent-encoded into the URI, so it never
// reaches the JSON raw.
TEST(SarifLog, KeepsTextsValidUtf8) {
  Diagnostic diagnostic = record("caf\xe9.pt", 1, "0DF28074", "at \"\xe9\"\x01");
  diagnostic.related = {{"x.pt", 1, 1, "\xff"}};
  Json result = parse_log(sarif_log({diagnostic}, "1.0.0"))["runs"][0]["results"][0];
  EXPECT_EQ(result["message"]["text"], "at \"\xef\xbf\xbd\"\x01");
  EXPECT_EQ(result["relatedLocations"][0]["message"]["text"], "\xef\xbf\xbd");
  EXPECT_EQ(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "caf%E9.pt");
}

TEST(ArtifactUri, MakesRelativeReferencesAndFileUris) {
  struct Case {
    const char* path;
    bool windows;
    const char* uri;
  };
  const Case cases[] = {
      {"a.pt", false, "a.pt"},
      {"dir/sub/a.pt", false, "dir/sub/a.pt"},
      {"../up/./a.pt", false, "../up/./a.pt"},
      {"a b%c#d?e[f].pt", false, "a%20b%25c%23d%3Fe%5Bf%5D.pt"},
      {"x:y.pt", false, "x%3Ay.pt"},  // never read as a scheme
      {"it's(1)+@~_-!.pt", false, "it's(1)+@~_-!.pt"},
      {"caf\xc3\xa9.pt", false, "caf%C3%A9.pt"},
      {"dir\\a.pt", false, "dir%5Ca.pt"},
      {"/home/u/a b.pt", false, "file:///home/u/a%20b.pt"},
      {"/", false, "file:///"},
      {"", false, ""},
      {"C:\\x.pt", false, "C%3A%5Cx.pt"},
      {"dir\\a.pt", true, "dir/a.pt"},
      {"C:\\Tables\\a b.pt", true, "file:///C:/Tables/a%20b.pt"},
      {"d:/t/a.pt", true, "file:///d:/t/a.pt"},
      {"\\\\server\\share\\a.pt", true, "file://server/share/a.pt"},
      {"C:a.pt", true, "C%3Aa.pt"},  // relative to the drive's current folder
      {"/t/a.pt", true, "file:///t/a.pt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(artifact_uri(c.path, c.windows), c.uri) << c.path << (c.windows ? " (Windows)" : "");
}

}  // namespace
