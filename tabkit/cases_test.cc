/*
 * Tests the cases file reader and checker. One test reads a whole file and checks its columns and
 * rows. Another runs a table of files the reader refuses and checks the exact fault text. A third
 * compares expectations of each value type against a built RunResult, and the last checks the text
 * that values take in failure messages. Each case builds a fresh CasesFile from a short CSV text
 * with the default format.
 */
#include "tabkit/cases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/language_tables.h"
#include "codepage/codepage.h"

namespace {

// The format of a table with the default factors in the default code page.
ElementFormat default_format() {
  // Only the code page is set; every other field keeps its default.
  ElementFormat format;
  format.code_page = find_code_page(kDefaultCodePage);
  return format;
}

TEST(Cases, ReadsNamesInputsAndExpectations) {
  CasesFile cases;
  CasesFault fault;
  // The input has a byte-order mark, blanks around a header, a type written in capitals, an empty
  // expected cell, a blank line and a row without a name.
  ASSERT_TRUE(parse_cases("\xEF\xBB\xBF" "case, level ,tag:roads:surface,=col,=color:STRING,=weight\n"
                          "manhole,5,gravel,3,,-\n"
                          "\n"
                          ",6,,,'-',\n",
                          default_format(), &cases, &fault))
      << cases_fault_text("cases.csv", fault);
  ASSERT_EQ(cases.columns.size(), 6u);
  EXPECT_EQ(cases.columns[0].kind, CaseColumn::kName);
  EXPECT_EQ(cases.columns[1].kind, CaseColumn::kInput);
  EXPECT_EQ(cases.columns[1].header, "level");
  EXPECT_EQ(cases.columns[2].input.kind, ElementName::kTag);
  std::int32_t color = find_variable("color");
  // "=col" with no type is expected to resolve to the int property of color, the type it takes by
  // default.
  EXPECT_EQ(cases.columns[3].property, var_write_id(color, kTypeInt));
  EXPECT_EQ(cases.columns[4].property, var_write_id(color, kTypeString));
  EXPECT_EQ(cases.columns[4].type, kTypeString);
  // result names the variable in full and without a type, even though the header wrote "col".
  EXPECT_EQ(cases.columns[3].result, "color");
  EXPECT_EQ(cases.columns[4].result, "color:string");
  ASSERT_EQ(cases.cases.size(), 2u);
  const TestCase& first = cases.cases[0];
  EXPECT_EQ(first.line, 2);
  EXPECT_EQ(first.name, "manhole");
  ASSERT_EQ(first.element.properties.size(), 1u);
  EXPECT_TRUE(same_value(first.element.properties[0].value, int_value(5)));
  ASSERT_EQ(first.element.tags.size(), 1u);
  EXPECT_EQ(first.element.tags[0].value, "gravel");
  ASSERT_EQ(first.expected.size(), 2u);  // the empty cell checks nothing
  EXPECT_TRUE(first.expected[0].assigned);
  EXPECT_TRUE(same_value(first.expected[0].value, int_value(3)));
  EXPECT_FALSE(first.expected[1].assigned);
  // column is the index among all six columns, not among the checked cells.
  EXPECT_EQ(first.expected[1].column, 5u);
  // The empty line is skipped; a row without a name is numbered among the rows.
  const TestCase& second = cases.cases[1];
  EXPECT_EQ(second.line, 4);
  EXPECT_EQ(second.name, "row 2");
  ASSERT_EQ(second.expected.size(), 1u);
  EXPECT_TRUE(second.expected[0].assigned);
  // A quoted '-' in a string column expects the string "-", not a missing assignment.
  EXPECT_TRUE(same_value(second.expected[0].value, string_value("-")));
}

TEST(Cases, RefusesFilesItCannotUse) {
  struct Case {
    const char* text;
    const char* message;  // what cases_fault_text says
  };
  const Case kCases[] = {
      {"", "cases.csv: the file is empty: it needs a header row"},
      {"level,\n", "cases.csv:1: column 2 of the header has no name"},
      {"case,level,Case\n", "cases.csv:1: column \"Case\": a second column names the cases"},
      {"lvl\n", "cases.csv:1: column \"lvl\": no variable is called \"lvl\""},
      {"=colr\n", "cases.csv:1: column \"=colr\": no variable is called \"colr\""},
      {"=color:text\n",
       "cases.csv:1: column \"=color:text\": a result is written =NAME or =NAME:TYPE with a type of int, real, "
       "wu, string or series, not \"text\""},
      {"=weight:string\n", "cases.csv:1: column \"=weight:string\": weight cannot be assigned a string"},
      {"=width\n", "cases.csv:1: column \"=width\": width cannot be assigned, so a table gives no result under it"},
      {"=color,=col:int\n", "cases.csv:1: column \"=col:int\": the column \"=color\" already checks that result"},
      {"level,=weight\n1,2\n2\n", "cases.csv:3: the row has 1 fields and the header 2"},
      {"level,=weight\n1,x\n", "cases.csv:2: column \"=weight\": weight takes an int, not \"x\""},
      {"level,=size\n1,1:a\n",
       "cases.csv:2: column \"=size\": size takes a wu, not \"1:a\" (working units are written 1:5:0, or a number "
       "of master units)"},
      {"lev\nx\n", "cases.csv:2: column \"lev\": level takes an int, not \"x\""},
      {"level\n\"1\n", "cases.csv: the quoted field that starts on line 2 has no closing quote"},
  };
  for (const Case& c : kCases) {
    CasesFile cases;
    CasesFault fault;
    EXPECT_FALSE(parse_cases(c.text, default_format(), &cases, &fault)) << c.text;
    EXPECT_EQ(cases_fault_text("cases.csv", fault), c.message) << c.text;
  }
}

TEST(Cases, ComparesEachKindOfResult) {
  struct Case {
    const char* header;          // the expected column
    const char* cell;            // what it expects
    std::optional<Value> actual; // what the table assigned under that property, if anything
    bool met;
  };
  // "3" reads as 3.0 for a real, "1" as a whole master unit of 100 working units, and ":2:5" as
  // 25; "-" fails even against an assigned 0.
  const Case kCases[] = {
      {"=color", "3", int_value(3), true},
      {"=color", "3", int_value(4), false},
      {"=color", "3", std::nullopt, false},
      {"=color", "-", std::nullopt, true},
      {"=color", "-", int_value(0), false},
      {"=ignore_element", "true", int_value(1), true},
      {"=ignore_element", "false", int_value(1), false},
      {"=weight_base", "3", real_value(3.0), true},
      {"=weight_base", "2.5", real_value(2.5), true},
      {"=weight_base", "2.5", real_value(2.25), false},
      {"=size", "1:0:0", wu_value(100), true},
      {"=size", "1", wu_value(100), true},
      {"=size", ":2:5", wu_value(25), true},
      {"=size", "1:0:1", wu_value(100), false},
      {"=characters", "'-'", string_value("-"), true},
      {"=characters", "'-'", std::nullopt, false},
      {"=characters", "abc", string_value("abc"), true},
      {"=characters", "'abc'", string_value("abd"), false},
      {"=color:series", "(1, 2.5)", series_value({1.0, 2.5}), true},
      {"=color:series", "(1, 2.5)", series_value({1.0}), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.header) + " " + c.cell);
    CasesFile cases;
    CasesFault fault;
    std::string text = std::string(c.header) + "\n\"" + c.cell + "\"\n";  // quoted: a series holds commas
    ASSERT_TRUE(parse_cases(text, default_format(), &cases, &fault)) << cases_fault_text("cases.csv", fault);
    ASSERT_EQ(cases.cases.size(), 1u);
    RunResult result;
    // An assignment of another property never counts.
    result.assignments.push_back(AssignedProperty{var_write_id(find_variable("level"), kTypeInt), int_value(3), 0, 0});
    if (c.actual)
      result.assignments.push_back(AssignedProperty{cases.columns[0].property, *c.actual, 10, 2});
    std::vector<CaseMismatch> mismatches = check_case(cases, cases.cases[0], result);
    EXPECT_EQ(mismatches.empty(), c.met);
    // A mismatch points at the row's only expectation, and actual is null exactly when nothing was
    // assigned.
    if (!c.met && !mismatches.empty()) {
      EXPECT_EQ(mismatches[0].expected, &cases.cases[0].expected[0]);
      EXPECT_EQ(mismatches[0].actual == nullptr, !c.actual.has_value());
    }
  }
}

TEST(Cases, WritesValuesForMessages) {
  const CodePage& page = *find_code_page(kDefaultCodePage);
  EXPECT_EQ(case_value_text(int_value(-4), page), "-4");
  EXPECT_EQ(case_value_text(real_value(3.0), page), "3.0");
  EXPECT_EQ(case_value_text(real_value(0.25), page), "0.25");
  // Working units print raw, not converted back to positional form.
  EXPECT_EQ(case_value_text(wu_value(101), page), "101 positional units");
  // Strings are shown in single quotes, with the apostrophe and the newline escaped.
  EXPECT_EQ(case_value_text(string_value("it's\n"), page), "'it\\047s\\012'");
  EXPECT_EQ(case_value_text(series_value({1.0, 2.5}), page), "(1.0, 2.5)");
}

}  // namespace
