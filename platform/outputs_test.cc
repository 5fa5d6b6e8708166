/*
 * Tests the output module in a scratch directory: whether two spellings name one file, how
 * check_output_target sorts a path, that a check creates nothing, that staged content reaches a
 * target only at commit, and that discarding removes the temporary file. Each test gets a fresh
 * directory named after the test and made the current directory, so the cases' relative paths
 * resolve inside it; TearDown returns to the previous directory before removing the scratch one.
 */
#include "platform/outputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A scratch directory holding a file, a second name of it, a link to it,
// another file and a subdirectory; the test runs inside it so relative
// spellings can be tried.
struct OutputsTest : testing::Test {
  fs::path dir;
  fs::path previous;

  void SetUp() override {
    dir = fs::path(testing::TempDir()) /
          (std::string("outputs_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything a previous run of the same test left, so the cases start from the same files
    // each time.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "file") << "x";
    std::ofstream(dir / "other") << "y";
    fs::create_hard_link(dir / "file", dir / "hard");
    fs::create_symlink("file", dir / "link");
    // A link to itself: following it never ends, which check_output_target must report as
    // unwritable.
    fs::create_symlink("loop", dir / "loop");
    previous = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(previous);
    fs::remove_all(dir);
  }
};

TEST_F(OutputsTest, SameFileIsDecidedByIdentityNotSpelling) {
  std::string absolute = (dir / "file").string();
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"file", "file", true},
      {"file", "./file", true},
      {"file", "sub/../file", true},
      {"file", absolute.c_str(), true},
      {"file", "hard", true},            // a second name of the file
      {"file", "link", true},            // a link to it
      {"file", "other", false},
      {"new", "./new", true},            // neither exists: one folder, one name
      {"new", "sub/../new", true},
      {"new", "sub/new", false},
      {"new", "newer", false},
      {"new", "file", false},            // what does not exist is not the file
      {"/dev/null", "/dev/null", false}, // a device takes any number of writes
      {"sub", "sub", false},             // nor is a directory ever an output
  };
  for (const Case& c : cases)
    EXPECT_EQ(same_output_file(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST_F(OutputsTest, TargetsAreSortedByWhatLiesThere) {
  struct Case {
    const char* path;
    int result;
    TargetKind kind;
    const char* final_path;
  } cases[] = {
      {"new", kTargetOk, TargetKind::kMissing, "new"},
      {"file", kTargetOk, TargetKind::kRegular, "file"},
      {"link", kTargetOk, TargetKind::kRegular, "./file"},  // the link's target is written
      {"/dev/null", kTargetOk, TargetKind::kSpecial, "/dev/null"},
      {"sub", kTargetUnwritable, TargetKind::kMissing, nullptr},
      {"nodir/new", kTargetUnwritable, TargetKind::kMissing, nullptr},
      {"loop", kTargetUnwritable, TargetKind::kMissing, nullptr},
      {"", kTargetUnwritable, TargetKind::kMissing, nullptr},
  };
  for (const Case& c : cases) {
    OutputTarget target;
    EXPECT_EQ(check_output_target(c.path, &target), c.result) << c.path;
    EXPECT_EQ(target.path, c.path);
    // Failing cases check only that the path is kept as given, not the kind or final path.
    if (c.final_path == nullptr)
      continue;
    EXPECT_EQ(target.kind, c.kind) << c.path;
    // For "link" the final path is the link's target resolved beside the link, "./file", not the
    // link's own name.
    EXPECT_EQ(target.final_path, c.final_path) << c.path;
  }
}

TEST_F(OutputsTest, CheckingCreatesNothing) {
  OutputTarget target;
  ASSERT_EQ(check_output_target("new", &target), kTargetOk);
  EXPECT_FALSE(fs::exists("new"));
}

TEST_F(OutputsTest, StagedContentReachesTheTargetOnlyAtCommit) {
  OutputTarget target;
  ASSERT_EQ(check_output_target("link", &target), kTargetOk);
  StagedOutput staged;
  ASSERT_TRUE(stage_output(target, "new", 3, &staged));
  // The temporary file lies beside the file the link leads to, here the current directory.
  EXPECT_EQ(fs::path(staged.temp_path).parent_path(), fs::path("."));
  // Still one byte: staging leaves the target's old content in place.
  EXPECT_EQ(fs::file_size("file"), 1u);
  std::string reason;
  ASSERT_EQ(commit_output(target, &staged, &reason), kCommitOk) << reason;
  EXPECT_EQ(fs::file_size("file"), 3u);
  // The commit replaced the file behind the link; the link itself stays a link.
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_TRUE(staged.temp_path.empty());
}

TEST_F(OutputsTest, DiscardRemovesTheTemporaryFile) {
  OutputTarget target;
  ASSERT_EQ(check_output_target("new", &target), kTargetOk);
  StagedOutput staged;
  ASSERT_TRUE(stage_output(target, "abc", 3, &staged));
  std::string temp = staged.temp_path;
  EXPECT_TRUE(fs::exists(temp));
  discard_output(&staged);
  EXPECT_FALSE(fs::exists(temp));
  // Discarding a staged output for a missing target never creates that target.
  EXPECT_FALSE(fs::exists("new"));
  EXPECT_FALSE(staged.staged);
}

}  // namespace
