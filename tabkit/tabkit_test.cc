/*
 * Tests tabkit as a command line reaches it, through tabkit_test::run_words, and compares what it
 * prints with help_text, version_line and command_table, so that the printed texts and the table
 * of subcommands cannot drift apart. Each test walks a list of cases or every row of the table and
 * tags each expectation with the words or subcommand name, so a failure names its case. The
 * code-page test instead calls take_code_page_option directly on a CommandRun built by hand.
 */
#include "tabkit/tabkit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "codepage/codepage.h"
#include "tabkit/tabkit_test_support.h"

namespace {

// What one run of tabkit printed and returned.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs tabkit on words (the program's name is added in front).
Result run(std::vector<std::string> words) {
  Result result;
  result.status = tabkit_test::run_words(std::move(words), &result.out, &result.err);
  return result;
}

TEST(Tabkit, HelpListsEveryRowOfTheTable) {
  // All three spellings must print exactly help_text on standard output and nothing on standard
  // error.
  for (const char* spelling : {"--help", "-h", "help"}) {
    Result result = run({spelling});
    EXPECT_EQ(result.status, kStatusSuccess) << spelling;
    EXPECT_EQ(result.err, "") << spelling;
    EXPECT_EQ(result.out, help_text()) << spelling;
  }
  std::string help = help_text();
  for (const Command& command : command_table()) {
    // Each row is a line of two spaces, the name and a space; the leading newline keeps a name
    // from matching inside another word.
    std::size_t row = help.find(std::string("\n  ") + command.name + " ");
    ASSERT_NE(row, std::string::npos) << command.name;
    // row + 3 skips the newline and the two spaces, then the name; find_first_not_of skips the
    // padding before the help column, so for "test" found at 50 the search starts at 57.
    std::size_t text = help.find_first_not_of(' ', row + 3 + std::string_view(command.name).size());
    EXPECT_EQ(help.substr(text, help.find('\n', text) - text), command.help) << command.name;
  }
}

TEST(Tabkit, HelpOfASubcommandShowsItsUsageLine) {
  for (const Command& command : command_table()) {
    Result result = run({"help", command.name});
    EXPECT_EQ(result.status, kStatusSuccess) << command.name;
    std::string usage = std::string("usage: tabkit ") + command.name;
    EXPECT_EQ(result.out.substr(0, usage.size()), usage) << command.name;
    // The help is printed as a sentence: its first letter in capitals.
    EXPECT_NE(result.out.find(std::string(command.help).substr(1) + ".\n"), std::string::npos)
        << command.name;
    // Comparing the two bools checks both ways: rows that read text mention --codepage, and no
    // other row does.
    EXPECT_EQ(result.out.find("--codepage") != std::string::npos, command.reads_text)
        << command.name;
  }
}

TEST(Tabkit, VersionIsTheProgramNameAndThreeNumbers) {
  Result result = run({"--version"});
  EXPECT_EQ(result.status, kStatusSuccess);
  // "tabkit 1.2.3": three numbers with a point between them.
  std::string_view version = result.out;
  ASSERT_TRUE(version.starts_with("tabkit ") && version.ends_with("\n")) << result.out;
  // Drops the 7 characters of "tabkit " and the final newline, leaving e.g. "1.2.3".
  version = version.substr(7, version.size() - 8);
  int points = 0;
  for (std::size_t i = 0; i < version.size(); ++i) {
    bool point = version[i] == '.';
    points += point;
    // A point may not lead, trail or follow another point, and every other character must be a
    // digit; with exactly two points this means three nonempty numbers.
    EXPECT_TRUE(point ? i > 0 && i + 1 < version.size() && version[i + 1] != '.'
                      : version[i] >= '0' && version[i] <= '9')
        << result.out;
  }
  EXPECT_EQ(points, 2) << result.out;
  EXPECT_EQ(result.out, version_line() + "\n");
}

// A command line that is a usage error, and the first line it prints.
struct UsageCase {
  std::vector<std::string> words;
  const char* first_line;
};

TEST(Tabkit, UsageErrorsPrintOnStandardErrorWithStatus2) {
  const UsageCase cases[] = {
      {{}, "usage: tabkit SUBCOMMAND [ARGUMENTS]   (tabkit --help lists the subcommands)"},
      {{"frobnicate"}, "tabkit: unknown subcommand \"frobnicate\""},
      {{"HELP"}, "tabkit: unknown subcommand \"HELP\""},
      {{"--help", "help"}, "tabkit: --help takes no arguments"},
      {{"--version", "x"}, "tabkit: --version takes no arguments"},
      {{"help", "frobnicate"}, "tabkit help: no subcommand is called \"frobnicate\""},
      {{"help", "help", "help"}, "tabkit help: expected at most one subcommand"},
  };
  for (const UsageCase& c : cases) {
    Result result = run(c.words);
    // Only the first word labels a failure, "(none)" for the empty command line.
    std::string words = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(result.status, kStatusUsage) << words;
    EXPECT_EQ(result.out, "") << words;
    // Only the first line of standard error is compared; the next check asks that a usage line
    // follows somewhere.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line) << words;
    EXPECT_NE(result.err.find("usage: tabkit"), std::string::npos) << words;
  }
}

// Operands given, the code page and operands expected after the option is
// taken out (0 when the option is a usage error).
struct CodePageCase {
  std::vector<std::string> operands;
  int code_page;
  std::vector<std::string> rest;
};

TEST(Tabkit, TakesTheCodePageOptionOutOfTheOperands) {
  // A code_page of 0 marks a usage error, whose rest is left unchecked. "--codepages" is neither
  // the name nor "name=", so it stays an operand; with 1250 then 850 the last one, 850, counts.
  const CodePageCase cases[] = {
      {{"a.ptc"}, 1252, {"a.ptc"}},
      {{"--codepage", "1251", "a.ptc"}, 1251, {"a.ptc"}},
      {{"a.ptc", "--codepage=437"}, 437, {"a.ptc"}},
      {{"--codepage", "1250", "--codepage", "850", "a"}, 850, {"a"}},
      {{"--codepages", "a"}, 1252, {"--codepages", "a"}},
      {{"a", "--codepage"}, 0, {}},
      {{"--codepage", "65001", "a"}, 0, {}},
      {{"--codepage=", "a"}, 0, {}},
      {{"--codepage", "cp1252", "a"}, 0, {}},
  };
  for (const CodePageCase& c : cases) {
    CommandRun command_run;
    // A row is needed because usage_error names the subcommand and appends its usage line; the
    // first row serves as well as any.
    command_run.command = &command_table()[0];
    command_run.operands = c.operands;
    // Starts from the default as a run does, so a command line without the option keeps it, 1252
    // in the first case.
    command_run.code_page = find_code_page(kDefaultCodePage);
    int status = kStatusSuccess;
    bool taken = take_code_page_option(&command_run, &status);
    std::string words;
    for (const std::string& word : c.operands)
      words += word + " ";
    EXPECT_EQ(taken, c.code_page != 0) << words;
    if (c.code_page == 0) {
      EXPECT_EQ(status, kStatusUsage) << words;
      EXPECT_NE(command_run.err.find("usage: tabkit"), std::string::npos) << words;
      continue;
    }
    EXPECT_EQ(command_run.code_page, find_code_page(c.code_page)) << words;
    EXPECT_EQ(command_run.operands, c.rest) << words;
  }
}

}  // namespace
