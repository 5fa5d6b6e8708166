/*
 * Tests of the "tabkit test" subcommand, run through tabkit_test::run_words with the words a
 * command line would give it and with its standard output and error caught as strings. Each test
 * writes a table and a cases file into the test's folder first. The tests cover command lines that
 * are refused, files that cannot be opened or compiled, and a cases file with no rows. Each test
 * checks the status, both streams, or the part of standard error it depends on.
 */
#include "tabkit/test_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/test_tree.h"
#include "tabkit/tabkit_test_support.h"

namespace {

// The fixture writes files into the folder that dir_ and path() name, and runs the subcommand on
// paths inside that folder.
class TestCommand : public test_tree::WriterTest {
 protected:
  // Runs "tabkit test" with words after the subcommand; {DIR} in a word
  // stands for the test's folder.
  int run_test_on(std::vector<std::string> words, std::string* out, std::string* err) {
    // "test" goes first so that callers pass only the words after the subcommand.
    words.insert(words.begin(), "test");
    for (std::string& word : words) {
      // Only the first "{DIR}" in a word is replaced, and 5 is its length: "{DIR}/table.pt"
      // becomes the folder followed by "/table.pt".
      if (std::size_t at = word.find("{DIR}"); at != std::string::npos)
        word.replace(at, 5, dir_.string());
    }
    return tabkit_test::run_words(std::move(words), out, err);
  }

  // Writes text to the file name in the test's folder.
  void write_file(const char* name, const std::string& text) { tabkit_test::write_file(path(name), text); }
};

TEST_F(TestCommand, RefusesBadCommandLines) {
  write_file("table.pt", "weight = level\n");
  write_file("cases.csv", "level,=weight\n1,1\n");
  struct Case {
    std::vector<std::string> words;
    const char* problem;  // the first line of standard error
  };
  // Every one of these must give the usage status and nothing on standard output. An empty value
  // after "--coverage-html=" counts the same as no value at all.
  const Case kCases[] = {
      {{}, "tabkit test: expected a table and a cases file"},
      {{"{DIR}/table.pt"}, "tabkit test: expected a cases file after the table"},
      {{"{DIR}/table.pt", "{DIR}/cases.csv", "more.csv"},
       "tabkit test: expected a table and a cases file, and \"more.csv\" is a third"},
      {{"{DIR}/table.pt", "{DIR}/cases.csv", "--cover"}, "tabkit test: unknown option \"--cover\""},
      {{"{DIR}/table.pt", "{DIR}/cases.csv", "--coverage-html"}, "tabkit test: --coverage-html needs a folder"},
      {{"{DIR}/table.pt", "{DIR}/cases.csv", "--coverage-html="}, "tabkit test: --coverage-html needs a folder"},
  };
  for (const Case& c : kCases) {
    std::string out;
    std::string err;
    EXPECT_EQ(run_test_on(c.words, &out, &err), kStatusUsage) << c.problem;
    // Only the first line is compared, so whatever follows it is not checked; with no newline,
    // find gives npos and the whole of standard error is compared.
    EXPECT_EQ(err.substr(0, err.find('\n')), c.problem);
    EXPECT_EQ(out, "");
  }
}

TEST_F(TestCommand, RefusesTablesAndFilesItCannotRead) {
  write_file("table.pt", "weight = level\n");
  write_file("bad.pt", "weight = 'heavy'\n");
  write_file("cases.csv", "level,=weight\n1,1\n");
  struct Case {
    const char* table;
    const char* cases;
    const char* begins;  // how standard error begins, after the folder
    const char* then;    // what follows, after the folder once more; empty: nothing to check
  };
  // bad.pt assigns a quoted string to weight, so it does not compile; its message follows the line
  // that names the file.
  const Case kCases[] = {
      {"missing.pt", "cases.csv", "/missing.pt: cannot open it", ""},
      {"table.pt", "missing.csv", "/missing.csv: cannot open it", ""},
      {"bad.pt", "cases.csv", "/bad.pt does not compile:\n  ",
       "/bad.pt:1: error: the types do not go together (a case value and the switch expression, the two sides "
       "of a comparison, or a value and the variable it is assigned to). [0DF28114]\n"},
  };
  for (const Case& c : kCases) {
    std::string out;
    std::string err;
    EXPECT_EQ(run_test_on({std::string("{DIR}/") + c.table, std::string("{DIR}/") + c.cases}, &out, &err),
              kStatusUsage)
        << c.table << " " << c.cases;
    std::string expected = "tabkit test: " + dir_.string() + c.begins;
    EXPECT_EQ(err.substr(0, expected.size()), expected);
    if (*c.then != '\0') {
      // std::min keeps substr from throwing when standard error is shorter than the expected
      // beginning; the remainder is then compared.
      EXPECT_EQ(err.substr(std::min(expected.size(), err.size())), dir_.string() + c.then);
    }
    EXPECT_EQ(out, "");
  }
}

TEST_F(TestCommand, CountsCasesWithoutAnyRow) {
  write_file("table.pt", "weight = level\n");
  write_file("cases.csv", "level,=weight\n");
  std::string out;
  std::string err;
  EXPECT_EQ(run_test_on({"{DIR}/table.pt", "{DIR}/cases.csv", "--coverage"}, &out, &err), kStatusSuccess);
  EXPECT_EQ(out, dir_.string() + "/table.pt:1: never run\n0 of 1 statements run (0.0%)\n0 passed, 0 failed\n");
  EXPECT_EQ(err, "");
}

}  // namespace
