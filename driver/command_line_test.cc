/*
 * Tests the command-line scan and the texts the driver prints: each case builds an argv from a
 * word list, runs scan_command_line and compares every field of the result. The help text is also
 * checked against the catalog's no-input entry, so the two usage lines cannot drift apart, and the
 * version line is checked for its form.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Scans the words as a command line after the program's own path.
CommandLine scan(std::vector<std::string> words) {
  // The scan takes argv[0] as the program, so without this name the first word of each case would
  // be passed over.
  words.insert(words.begin(), "tabvet");
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  CommandLine line;
  scan_command_line(static_cast<int>(argv.size()), argv.data(), &line);
  return line;
}

TEST(CommandLine, OptionsTakeTheNextWordAndTheLastIsTheInput) {
  // The expected paths are per field, with "" meaning the field was never set.
  struct Case {
    std::vector<std::string> words;
    const char* input;
    const char* object;
    const char* assembly;
    const char* structure;
  } cases[] = {
      {{}, "", "", "", ""},
      {{"t.pt"}, "t.pt", "", "", ""},
      {{"-o", "t.ptc", "-a", "t.asm", "-s", "t.str", "t.pt"}, "t.pt", "t.ptc", "t.asm", "t.str"},
      {{"-o"}, "-o", "", "", ""},                       // the last word is never an option
      {{"-o", "t.pt"}, "t.pt", "t.pt", "", ""},         // ...even when it was taken as a value
      {{"-a", "one", "-a", "two", "t.pt"}, "t.pt", "", "two", ""},  // the later value wins
      {{"-x", "--verbose", "t.pt"}, "t.pt", "", "", ""},            // other words are passed over
      {{"-o", "-O", "t.pt"}, "t.pt", "-O", "", ""},     // a value is never a mistyped option
      {{"-O"}, "-O", "", "", ""},                       // nor is the input
      {{"--help", "t.pt"}, "t.pt", "", "", ""},         // help means something only alone
  };
  for (const Case& c : cases) {
    CommandLine line = scan(c.words);
    // Printed with each failed expectation so the failing case can be told apart.
    std::string shown = testing::PrintToString(c.words);
    EXPECT_EQ(line.request, Request::kRun) << shown;
    EXPECT_EQ(line.input_path, c.input) << shown;
    EXPECT_EQ(line.object_path, c.object) << shown;
    EXPECT_EQ(line.assembly_path, c.assembly) << shown;
    EXPECT_EQ(line.structure_path, c.structure) << shown;
  }
}

TEST(CommandLine, OptionsInTheWrongCaseOrFormAreRefused) {
  for (const char* word : {"-O", "-A", "-S", "/o", "/a", "/s", "/O", "/A", "/S"}) {
    // The word stands where an option would, followed by a value and the input, so only its
    // spelling can make it mistyped.
    CommandLine line = scan({word, "out.ptc", "t.pt"});
    EXPECT_EQ(line.request, Request::kMistyped) << word;
    EXPECT_EQ(line.mistyped, word);
  }
  CommandLine line = scan({"-o", "a.ptc", "-S", "a.str", "/A", "a.asm", "t.pt"});
  EXPECT_EQ(line.mistyped, "-S");  // the first one is named
}

TEST(CommandLine, HelpAndVersionOnlyAlone) {
  for (const char* word : {"--help", "-h", "/?"})
    EXPECT_EQ(scan({word}).request, Request::kHelp) << word;
  EXPECT_EQ(scan({"--version"}).request, Request::kVersion);
  // With an input after it, --version is only a passed-over word.
  EXPECT_EQ(scan({"--version", "t.pt"}).request, Request::kRun);
}

TEST(CommandLine, HelpStartsWithTheUsageLineTheCatalogPrints) {
  std::string help = help_text();
  EXPECT_EQ(help.substr(0, help.find('\n')), kUsageLine);
  std::ifstream catalog(TABVET_CATALOG_SOURCE);
  std::string entry;
  // rfind at position 0 is a prefix test; the last catalog line starting with the kMsgNoInput
  // number is kept.
  for (std::string text; std::getline(catalog, text);) {
    if (text.rfind("0x0DF2801C", 0) == 0)
      entry = text;
  }
  // When no line matched, entry is empty and this fails, printing it.
  EXPECT_NE(entry.find(kUsageLine), std::string::npos) << entry;
}

TEST(CommandLine, VersionIsTheReleaseNotTheProductKey) {
  std::string line = version_line();
  EXPECT_EQ(line.rfind("tabvet ", 0), 0u);
  EXPECT_EQ(line.find("07.00"), std::string::npos);
  // Something must follow "tabvet ", so an empty version fails.
  EXPECT_GT(line.size(), std::string("tabvet ").size());
}

}  // namespace
