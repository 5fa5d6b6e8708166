#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/diagnostic_test_support.h"
#include "check/writers.h"

namespace {

// A record with every field set, lists of two.
Diagnostic full_record() {
  Diagnostic diagnostic;
  diagnostic.path = "tables/a b.pt";
  diagnostic.line = 12;
  diagnostic.column = 5;
  diagnostic.end_line = 13;
  diagnostic.end_column = 2;
  diagnostic.severity = Severity::Warning;
  diagnostic.code = "0DF2806C";
  diagnostic.text = "unknown word \"colour\"";
  diagnostic.detail = "did you mean color?";
  diagnostic.arguments = {"12", "colour"};
  diagnostic.related = {{"tables/a b.pt", 3, 1, "the if opened here"}, {"b.ft", 0, 0, ""}};
  return diagnostic;
}

using diagnostic_test::expect_same;

TEST(DiagnosticJsonLine, WritesEveryFieldInOrderOnOneLine) {
  EXPECT_EQ(diagnostic_json_line(full_record()),
            "{\"path\":\"tables/a b.pt\",\"line\":12,\"column\":5,\"end_line\":13,\"end_column\":2,"
            "\"severity\":\"warning\",\"code\":\"0DF2806C\",\"text\":\"unknown word \\\"colour\\\"\","
            "\"detail\":\"did you mean color?\",\"arguments\":[\"12\",\"colour\"],"
            "\"related\":[{\"path\":\"tables/a b.pt\",\"line\":3,\"column\":1,\"text\":\"the if opened here\"},"
            "{\"path\":\"b.ft\",\"line\":0,\"column\":0,\"text\":\"\"}]}\n");

  // A record of a whole file: zeros and empty lists.
  Diagnostic whole;
  whole.path = "x.pt";
  whole.code = "0DF2802C";
  whole.text = "empty";
  EXPECT_EQ(diagnostic_json_line(whole),
            "{\"path\":\"x.pt\",\"line\":0,\"column\":0,\"end_line\":0,\"end_column\":0,"
            "\"severity\":\"error\",\"code\":\"0DF2802C\",\"text\":\"empty\",\"detail\":\"\","
            "\"arguments\":[],\"related\":[]}\n");
}

// Each string of the record goes through the same escaping; the text stands
// for all of them here, and the argument and the related text make sure the
// lists are escaped too.
TEST(DiagnosticJsonLine, EscapesControlsAndReplacesBytesThatAreNoUtf8) {
  struct Case {
    std::string text;
    std::string json;  // the string as written, quotes included
  };
  const Case cases[] = {
      {"tab\there\nnew line\r", "\"tab\\there\\nnew line\\r\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"quote \" backslash \\ slash /", "\"quote \\\" backslash \\\\ slash /\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},      // UTF-8 stays as it is
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},                             // a byte no UTF-8 starts with
      {"caf\xe9", "\"caf\xef\xbf\xbd\""},                                 // a code page byte
      {"\xc3" "a", "\"\xef\xbf\xbd" "a\""},                               // a sequence cut short
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},       // a surrogate
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                       // an overlong "/"
  };
  for (const Case& c : cases) {
    Diagnostic diagnostic;
    diagnostic.text = c.text;
    diagnostic.arguments = {c.text};
    diagnostic.related = {{"p", 1, 1, c.text}};
    std::string line = diagnostic_json_line(diagnostic);
    EXPECT_NE(line.find("\"text\":" + c.json + ","), std::string::npos) << line;
    EXPECT_NE(line.find("\"arguments\":[" + c.json + "]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"text\":" + c.json + "}]}"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    // What was written reads back: it is JSON, and valid UTF-8.
    Diagnostic back;
    EXPECT_TRUE(diagnostic_from_json(line, &back)) << line;
  }
}

TEST(DiagnosticFromJson, ReadsBackWhatWasWritten) {
  Diagnostic records[3] = {full_record(), Diagnostic(), full_record()};
  records[1].path = "C:\\tables\\x.pt";
  records[1].text = "tab\tand \"quote\", caf\xc3\xa9";
  records[2].severity = Severity::Error;
  records[2].line = 2147483647;  // the largest line a record holds
  records[2].related.clear();
  records[2].arguments = {""};
  for (const Diagnostic& record : records) {
    std::string line = diagnostic_json_line(record);
    Diagnostic back;
    back.arguments = {"left over"};  // the reader starts from an empty record
    ASSERT_TRUE(diagnostic_from_json(line, &back)) << line;
    expect_same(record, back);
    // The newline is optional.
    line.pop_back();
    ASSERT_TRUE(diagnostic_from_json(line, &back)) << line;
    expect_same(record, back);
  }
}

TEST(DiagnosticFromJson, RefusesWhatIsNoRecord) {
  // Each row changes one thing of a valid line; the first two rows are valid.
  const std::string valid = diagnostic_json_line(full_record());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string line = valid;
    std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  };
  struct Case {
    std::string line;
    bool read;
  };
  const Case cases[] = {
      {valid, true},
      {with("\"path\":", "\"later\":{\"a\":[1]},\"path\":"), true},  // a member it does not know
      {"", false},
      {"not json", false},
      {"[]", false},
      {"\"text\"", false},
      {valid.substr(0, valid.size() - 3), false},                     // cut short
      {valid + "{}", false},                                          // two values
      {with("\"path\":\"tables/a b.pt\",", ""), false},                // a field missing
      {with("\"detail\":\"did you mean color?\",", ""), false},
      {with("\"arguments\":[\"12\",\"colour\"],", ""), false},
      {with("\"related\":[", "\"x\":["), false},
      {with("\"line\":12", "\"line\":\"12\""), false},                // a field of another type
      {with("\"line\":12", "\"line\":12.5"), false},
      {with("\"line\":12", "\"line\":-1"), false},                    // out of range
      {with("\"line\":12", "\"line\":2147483648"), false},
      {with("\"end_column\":2", "\"end_column\":18446744073709551616"), false},
      {with("\"code\":\"0DF2806C\"", "\"code\":null"), false},
      {with("\"severity\":\"warning\"", "\"severity\":\"note\""), false},
      {with("\"arguments\":[\"12\"", "\"arguments\":[12"), false},
      {with("\"arguments\":[", "\"arguments\":{\"a\":"), false},
      {with("\"column\":1,\"text\":\"the if", "\"text\":\"the if"), false},  // a related place's field
      {with("{\"path\":\"b.ft\"", "{\"path\":7"), false},
      {with("[{\"path\"", "[1,{\"path\""), false},
      {with("did you", "did \xff you"), false},                        // bytes that are no UTF-8
  };
  for (const Case& c : cases) {
    Diagnostic diagnostic;
    EXPECT_EQ(diagnostic_from_json(c.line, &diagnostic), c.read) << c.line;
  }
}

}  // namespace
