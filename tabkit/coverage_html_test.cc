#include "tabkit/coverage_html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "codepage/codepage.h"
#include "tabkit/coverage.h"

namespace {

// The <tr> of line number in html, or "" when there is none.
std::string row_of(const std::string& html, int number) {
  std::size_t start = html.find("<tr id=\"L" + std::to_string(number) + "\"");
  if (start == std::string::npos)
    return "";
  return html.substr(start, html.find("</tr>", start) + 5 - start);
}

// A line with code that ran count times.
PageLine ran(std::int64_t count, std::vector<PageBranch> branches = {}) {
  PageLine line;
  line.has_code = true;
  line.count = count;
  line.branches = std::move(branches);
  return line;
}

// A small pen table: an if whose else part never ran, a comment, a switch
// with a case never chosen.
CoveragePage small_page() {
  CoveragePage page;
  page.table_name = "roads.pt";
  page.source =
      "if (cellname .eq. 'M<H>') then\n"
      "    weight = 2\n"
      "else\n"
      "    weight = 3\n"
      "endif\n"
      "! \"quoted\" & done\n"
      "switch (level)\n"
      "case 1 ?\n"
      "    color = 1\n"
      "endswitch\n";
  page.lines = {ran(4, {{false, 4, 0}}), ran(4), PageLine{}, ran(0), PageLine{},
                PageLine{}, ran(4), ran(4, {{true, 0, 4}}), ran(0)};
  page.statements = 6;
  page.statements_run = 4;
  return page;
}

TEST(CoverageHtml, LinesCarryTheirClassCountAndBranches) {
  std::string html = coverage_html(small_page());
  struct Expected {
    int line;
    std::string attributes;  // what the row's start holds, after its id
    std::string marks;       // the badges, or "" for none
  };
  const Expected kLines[] = {
      {1, "class=\"line run h4\" data-line=\"1\" data-count=\"4\" data-branches=\"if:true=4,false=0\"",
       "<span class=\"branch\" data-branch=\"if never false\">if never false</span>"},
      {2, "class=\"line run h4\" data-line=\"2\" data-count=\"4\">", ""},
      {3, "class=\"line blank\" data-line=\"3\">", ""},
      {4, "class=\"line never\" data-line=\"4\" data-count=\"0\">", ""},
      {8, "class=\"line run h4\" data-line=\"8\" data-count=\"4\" data-branches=\"case:chosen=0,passed=4\">",
       "<span class=\"branch\" data-branch=\"case never chosen\">case never chosen</span>"},
      {10, "class=\"line blank\" data-line=\"10\">", ""},
  };
  for (const Expected& expected : kLines) {
    std::string row = row_of(html, expected.line);
    SCOPED_TRACE(row);
    EXPECT_NE(row.find(expected.attributes), std::string::npos);
    std::size_t marks = row.find("<td class=\"marks\">");
    ASSERT_NE(marks, std::string::npos);
    EXPECT_EQ(row.substr(marks + 18), expected.marks + "</td></tr>");
  }
  EXPECT_EQ(row_of(html, 11), "");
}

TEST(CoverageHtml, SourceIsEscaped) {
  std::string html = coverage_html(small_page());
  EXPECT_NE(row_of(html, 1).find("<td class=\"code\">if (cellname .eq. &#39;M&lt;H&gt;&#39;) then</td>"),
            std::string::npos);
  EXPECT_NE(row_of(html, 6).find("<td class=\"code\">! &quot;quoted&quot; &amp; done</td>"), std::string::npos);
  EXPECT_EQ(html_escape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
}

TEST(CoverageHtml, SummaryCarriesTheFigures) {
  std::string html = coverage_html(small_page());
  EXPECT_NE(html.find("<title>Coverage of roads.pt</title>"), std::string::npos);
  EXPECT_NE(html.find("<p id=\"summary\" class=\"summary\" data-statements=\"6\" data-run=\"4\"><span>4 of 6 "
                      "statements run (66.6%)</span>"),
            std::string::npos);
  // Self-contained: nothing is fetched.
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
}

TEST(CoverageHtml, ShareText) {
  EXPECT_EQ(statement_share_text(0, 0), "no statements to run");
  EXPECT_EQ(statement_share_text(0, 3), "0 of 3 statements run (0.0%)");
  EXPECT_EQ(statement_share_text(2, 3), "2 of 3 statements run (66.6%)");
  EXPECT_EQ(statement_share_text(1999, 2000), "1999 of 2000 statements run (99.9%)");
  EXPECT_EQ(statement_share_text(7, 7), "7 of 7 statements run (100.0%)");
}

// Only a branch that ran can have gone one way; a case passed over is
// expected, one never chosen is not.
TEST(CoverageHtml, BranchNeverText) {
  struct Case {
    bool is_case;
    std::int64_t taken, not_taken;
    const char* text;
  };
  const Case kCases[] = {
      {false, 0, 0, ""},           {false, 0, 2, "if never true"},    {false, 2, 0, "if never false"},
      {false, 1, 1, ""},           {true, 0, 0, ""},                  {true, 0, 3, "case never chosen"},
      {true, 3, 0, ""},            {true, 1, 2, ""},
  };
  for (const Case& one : kCases) {
    EXPECT_EQ(branch_never_text(PageBranch{one.is_case, one.taken, one.not_taken}), one.text)
        << one.is_case << " " << one.taken << " " << one.not_taken;
  }
}

// The heat of a run line grows with its count on a log scale up to the
// line that ran most.
TEST(CoverageHtml, HeatFollowsTheCount) {
  CoveragePage page;
  page.source = "a\nb\nc\nd\ne\n";
  page.lines = {ran(1), ran(10), ran(100), ran(999), ran(1000)};
  std::string html = coverage_html(page);
  const char* const kClasses[] = {"run h1", "run h2", "run h3", "run h3", "run h4"};
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(row_of(html, i + 1).find(std::string("class=\"line ") + kClasses[i] + "\""), std::string::npos) << i;
  // A table whose lines ran once each shows them all at full heat.
  page.lines = {ran(1), ran(1)};
  EXPECT_NE(row_of(coverage_html(page), 2).find("class=\"line run h4\""), std::string::npos);
}

TEST(CoverageHtml, FeatureTableLinesAndLineEnds) {
  CoveragePage page;
  page.source = "MR_FETBL\r\nname: roads\r\ncolor = 3\r\n\x01tab\there";
  PageLine shared = ran(2, {{false, 0, 2, "roads"}, {false, 0, 0, "roads.minor"}});
  shared.features = {{"roads", 2}, {"roads.minor", 0}, {"roads.minor.track", 0, true}};
  page.lines = {PageLine{}, PageLine{}, shared, PageLine{}, ran(0)};
  std::string html = coverage_html(page);
  std::string row = row_of(html, 3);
  EXPECT_NE(row.find("data-branches=\"if@roads:true=0,false=2 if@roads.minor:true=0,false=0\" "
                     "data-features=\"roads=2 roads.minor=0 roads.minor.track=0\" "
                     "title=\"features: roads 2, roads.minor 0, roads.minor.track 0\">"),
            std::string::npos) << row;
  EXPECT_NE(row.find("<td class=\"code\">color = 3</td><td class=\"marks\">"
                     "<span class=\"branch\" data-branch=\"if never true\" data-feature=\"roads\">"
                     "if never true for feature roads</span>"
                     "<span class=\"feature-never\" data-feature=\"roads.minor\">never run for feature roads.minor</span>"
                     "<span class=\"feature-never\" data-feature=\"roads.minor.track\">"
                     "feature roads.minor.track never chosen</span></td>"),
            std::string::npos) << row;
  // The control character shows as its picture, the tab stays.
  EXPECT_NE(row_of(html, 4).find("<span class=\"ctl\" title=\"U+0001\">\xE2\x90\x81</span>tab\there</td>"),
            std::string::npos);
  // A line of code past the text's end still shows.
  EXPECT_NE(row_of(html, 5).find("class=\"line never\""), std::string::npos);
}

// A feature line never run for any feature is "never" and names each
// feature, as the text report does.
TEST(CoverageHtml, FeatureLineNeverRun) {
  CoveragePage page;
  page.source = "color = 3\n";
  PageLine line = ran(0);
  line.features = {{"roads", 0}, {"roads.minor", 0}};
  page.lines = {line};
  std::string row = row_of(coverage_html(page), 1);
  EXPECT_NE(row.find("class=\"line never\""), std::string::npos);
  EXPECT_NE(row.find(">never run for feature roads</span><span class=\"feature-never\" data-feature=\"roads.minor\">"),
            std::string::npos);
}

// The page of counted coverage: statements by line (and feature), endif
// lines blank, branches by outcome, the source decoded from its code page.
TEST(CoverageHtml, PageOfCoverage) {
  Coverage coverage;
  coverage.feature_table = true;
  auto line = [](std::int32_t number, std::string feature, std::int64_t count, bool statement = true) {
    CoverageLine one;
    one.line = number;
    one.feature = std::move(feature);
    one.count = count;
    one.statement = statement;
    return one;
  };
  coverage.lines = {line(2, "", 5), line(4, "roads", 3), line(4, "roads.minor", 0), line(5, "roads", 0),
                    line(6, "", 2, false)};
  coverage.lines[3].chooses_feature = true;
  CoverageBranch condition;
  condition.line = 4;
  condition.feature = "roads";
  condition.taken = 3;
  condition.not_taken = 0;
  CoverageBranch label;
  label.kind = kBranchCase;
  label.line = 5;
  label.feature = "roads";
  label.not_taken = 2;
  coverage.branches = {condition, label};
  const std::string source = "MR_FETBL\nweight_base = 0.5\n\ncolor = 3\ncharacters = '\xE9'\nx\n";
  CoveragePage page = coverage_page(coverage, "t.ft", source, *find_code_page(1252));
  EXPECT_EQ(page.table_name, "t.ft");
  EXPECT_EQ(page.source, "MR_FETBL\nweight_base = 0.5\n\ncolor = 3\ncharacters = '\xC3\xA9'\nx\n");
  EXPECT_EQ(page.statements, 4);
  EXPECT_EQ(page.statements_run, 2);
  ASSERT_EQ(page.lines.size(), 5U);
  EXPECT_FALSE(page.lines[0].has_code);
  EXPECT_TRUE(page.lines[1].has_code);
  EXPECT_EQ(page.lines[1].count, 5);
  EXPECT_TRUE(page.lines[1].features.empty());
  EXPECT_EQ(page.lines[3].count, 3);
  ASSERT_EQ(page.lines[3].features.size(), 2U);
  EXPECT_EQ(page.lines[3].features[1].name, "roads.minor");
  EXPECT_EQ(page.lines[3].features[1].count, 0);
  EXPECT_FALSE(page.lines[3].features[1].chooses);
  EXPECT_TRUE(page.lines[4].features[0].chooses);
  ASSERT_EQ(page.lines[3].branches.size(), 1U);
  EXPECT_EQ(branch_never_text(page.lines[3].branches[0]), "if never false");
  EXPECT_EQ(page.lines[3].branches[0].feature, "roads");
  ASSERT_EQ(page.lines[4].branches.size(), 1U);
  EXPECT_TRUE(page.lines[4].branches[0].is_case);
  EXPECT_EQ(page.lines[4].branches[0].not_taken, 2);
  EXPECT_TRUE(page.lines[4].has_code);

  // A pen table names no features, and its endif lines hold no statement.
  coverage.feature_table = false;
  page = coverage_page(coverage, "t.pt", source, *find_code_page(1252));
  EXPECT_TRUE(page.lines[3].features.empty());
  EXPECT_EQ(page.lines[3].branches[0].feature, "");
  EXPECT_EQ(page.lines.size(), 5U);
}

TEST(CoverageHtml, WritesIndexIntoANewFolder) {
  std::filesystem::path work = std::filesystem::path(testing::TempDir()) / "coverage_html_test";
  std::filesystem::remove_all(work);
  std::string dir = (work / "deep" / "er").string();
  std::string problem;
  ASSERT_TRUE(write_coverage_html(dir, small_page(), &problem)) << problem;
  std::ifstream file(dir + "/index.html", std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), coverage_html(small_page()));
  // Again into the folder that now exists.
  EXPECT_TRUE(write_coverage_html(dir + "/", small_page(), &problem)) << problem;

  // A file where the folder should be.
  std::string blocked = (work / "file").string();
  std::ofstream(blocked) << "x";
  EXPECT_FALSE(write_coverage_html(blocked, small_page(), &problem));
  EXPECT_EQ(problem.rfind("cannot make the folder " + blocked + ": ", 0), 0U) << problem;
  std::filesystem::remove_all(work);
}

}  // namespace
