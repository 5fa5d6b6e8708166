/*
 * Tests "tabkit check" end to end on a small tree of tables made in a temporary folder: statuses,
 * the order and contents of reports, the json and sarif formats, refused usage, "--" before odd
 * paths and the help text. Each test runs the command through tabkit_test::run_words and inspects
 * the captured standard output and error.
 */
#include "tabkit/check_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tabkit/tabkit_test_support.h"

namespace {

namespace fs = std::filesystem;

// The tests run check with -j 1: in this process, since the test program is
// no tabkit that could be started as a worker (workers_test.cc starts the
// real one).
class CheckCommand : public testing::Test {
 protected:
  // Builds the tree afresh and moves into root, so every path given and reported is relative, as
  // "tables/bad.pt". bad.pt, Broken.ft and sub/also_bad.tbl each draw a diagnostic. old.tbl holds
  // eight bytes that check takes for a compiled table. clean.txt has a name that check would not
  // pick from a folder.
  void SetUp() override {
    root = fs::path(testing::TempDir()) / "check_command_test";
    fs::remove_all(root);
    fs::create_directories(root / "tables" / "sub");
    before = fs::current_path();
    fs::current_path(root);
    tabkit_test::write_file("tables/good.pt", "weight = 3\n");
    tabkit_test::write_file("tables/bad.pt", "weight = 3\nsize = \n");
    tabkit_test::write_file("tables/Broken.ft", "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolr = 3\n");
    tabkit_test::write_file("tables/sub/also_bad.tbl", "x = 1\n");
    tabkit_test::write_file("tables/old.tbl", std::string("\x01\x00\x00\x00\x19\x00\x00\x00", 8));
    tabkit_test::write_file("clean.txt", "weight = 1\n");
  }
  void TearDown() override {
    // Restores the working folder first, since root has been the current folder until now.
    fs::current_path(before);
    fs::remove_all(root);
  }

  // Runs "tabkit check -j 1 words...".
  int check(std::vector<std::string> words) {
    out.clear();
    err.clear();
    // Puts "check -j 1" in front so each run stays in this process; callers pass only options and
    // paths.
    words.insert(words.begin(), {"check", "-j", "1"});
    return tabkit_test::run_words(words, &out, &err);
  }

  // The lines of text, each without its newline.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      result.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }

  // The path in front of each line of output.
  static std::vector<std::string> paths(const std::string& text) {
    std::vector<std::string> result;
    for (const std::string& line : lines(text))
      result.push_back(line.substr(0, line.find(':')));
    return result;
  }

  fs::path root;
  fs::path before;  // the working folder the test started in
  std::string out;
  std::string err;
};

TEST_F(CheckCommand, ReportsAFolderByPathAndFailsOnAnError) {
  // Four files are checked: good.pt, bad.pt, Broken.ft and sub/also_bad.tbl. old.tbl is skipped as
  // a compiled table, and the files with errors make the status kStatusFailed.
  EXPECT_EQ(check({"tables"}), kStatusFailed);
  // Byte order of the paths: upper case first; the compiled table is left out.
  std::vector<std::string> got = paths(out);
  ASSERT_FALSE(got.empty()) << err;
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  // 'B' (0x42) sorts before 'b' (0x62), so Broken.ft comes first; the sub folder, whose 's'
  // follows every other name, comes last.
  EXPECT_EQ(got.front(), "tables/Broken.ft") << out;
  EXPECT_EQ(got.back(), "tables/sub/also_bad.tbl") << out;
  EXPECT_NE(out.find("tables/bad.pt:"), std::string::npos) << out;
  EXPECT_EQ(out.find("good.pt"), std::string::npos) << out;
  EXPECT_EQ(out.find("old.tbl"), std::string::npos) << out;
  // The summary goes to standard error, after the output that tools read.
  EXPECT_NE(err.find("(4 files checked)"), std::string::npos) << err;
}

TEST_F(CheckCommand, StatusesOfCleanBrokenAndUnreadableFiles) {
  struct Case {
    std::vector<std::string> paths;
    int status;
    const char* stderr_has;
  };
  // An empty stderr_has matches any error text, because find of "" returns 0. The mixed case shows
  // an unreadable path (status 2) winning over an error (status 1).
  const Case cases[] = {
      {{"tables/good.pt"}, kStatusSuccess, ""},
      {{"clean.txt"}, kStatusSuccess, ""},
      {{"tables/bad.pt"}, kStatusFailed, "1 error (1 file checked)"},
      {{"missing.pt"}, kStatusUsage, "tabkit check: missing.pt: cannot open it: No such file or directory"},
      {{"tables/bad.pt", "missing.pt"}, kStatusUsage, "missing.pt: cannot open it"},
      {{"tables/old.tbl"}, kStatusUsage,
       "tabkit check: tables/old.tbl is a compiled table; check reads the source of a pen or feature table"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(c.paths), c.status) << c.paths[0];
    EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;
    // A clean check prints nothing at all, not even a summary.
    if (c.status == kStatusSuccess) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(CheckCommand, ChecksAFileNamedTwiceOnce) {
  // Naming a file twice must give exactly the lines of naming it once.
  EXPECT_EQ(check({"tables/bad.pt", "tables/bad.pt"}), kStatusFailed);
  std::vector<std::string> once = lines(out);
  EXPECT_EQ(check({"tables/bad.pt"}), kStatusFailed);
  EXPECT_EQ(once, lines(out));
}

TEST_F(CheckCommand, JsonIsOneObjectPerDiagnosticAndSarifOneLog) {
  // The json run leaves standard error empty, with no summary, and has as many lines as the text
  // report of the same folder.
  EXPECT_EQ(check({"--format", "json", "tables"}), kStatusFailed);
  std::vector<std::string> json = lines(out);
  EXPECT_EQ(err, "");
  EXPECT_EQ(check({"tables"}), kStatusFailed);
  EXPECT_EQ(json.size(), lines(out).size());
  for (const std::string& line : json)
    EXPECT_EQ(line.substr(0, 9), "{\"path\":\"") << line;
  // The "--format=sarif" spelling is taken too; the log names the SARIF version and a ruleId.
  EXPECT_EQ(check({"--format=sarif", "tables"}), kStatusFailed);
  EXPECT_NE(out.find("\"2.1.0\""), std::string::npos) << out.substr(0, 200);
  EXPECT_NE(out.find("\"ruleId\""), std::string::npos);
}

TEST_F(CheckCommand, RefusesBadUsage) {
  struct Case {
    std::vector<std::string> words;
    const char* problem;
  };
  // These go through run_words directly rather than check(), which would add "-j 1" to every case.
  // "-jx" shows a value attached to -j, and only the first line of standard error is compared.
  const Case cases[] = {
      {{"check"}, "tabkit check: expected a file or folder to check"},
      {{"check", "--format", "xml", "a.pt"}, "tabkit check: unknown format \"xml\"; known: text, json, sarif"},
      {{"check", "--format"}, "tabkit check: --format needs text, json or sarif"},
      {{"check", "-j", "0", "a.pt"}, "tabkit check: -j needs a number of processes from 1, not \"0\""},
      {{"check", "-jx", "a.pt"}, "tabkit check: -j needs a number of processes from 1, not \"x\""},
      {{"check", "--jobs"}, "tabkit check: --jobs needs a number of processes"},
      {{"check", "--fast", "a.pt"}, "tabkit check: unknown option \"--fast\""},
  };
  for (const Case& c : cases) {
    out.clear();
    err.clear();
    EXPECT_EQ(tabkit_test::run_words(c.words, &out, &err), kStatusUsage);
    EXPECT_EQ(err.substr(0, err.find('\n')), c.problem);
    EXPECT_EQ(out, "");
  }
}

TEST_F(CheckCommand, TakesPathsThatLookLikeOptionsAfterTwoDashes) {
  // A file whose name starts with a dash can only be named after "--", which ends the options; its
  // report then begins with the name itself.
  tabkit_test::write_file("-odd.pt", "weight = \n");
  EXPECT_EQ(check({"--", "-odd.pt"}), kStatusFailed);
  EXPECT_EQ(out.substr(0, 8), "-odd.pt:") << out << err;
}

TEST_F(CheckCommand, HelpLeavesTheWorkerOptionOut) {
  out.clear();
  err.clear();
  // The help of check must describe --format but keep --worker out of the help.
  EXPECT_EQ(tabkit_test::run_words({"help", "check"}, &out, &err), kStatusSuccess);
  EXPECT_NE(out.find("--format F"), std::string::npos);
  EXPECT_EQ(out.find("--worker"), std::string::npos);
}

}  // namespace
