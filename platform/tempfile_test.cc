#include "platform/tempfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

constexpr char kTempDirVariable[] = "TMPDIR";
constexpr std::uint32_t kPathSize = 520;

// Runs each test with TMPDIR pointing at a scratch directory of its own.
struct TempFileTest : testing::Test {
  std::string dir;    // scratch directory, ending in '/'
  std::string saved;  // TMPDIR before the test
  bool had_saved = false;

  void SetUp() override {
    char pattern[] = "/tmp/tempfile_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    const char* old = getenv(kTempDirVariable);
    had_saved = old != nullptr;
    if (had_saved)
      saved = old;
    setenv(kTempDirVariable, pattern, 1);
  }

  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (had_saved)
      setenv(kTempDirVariable, saved.c_str(), 1);
    else
      unsetenv(kTempDirVariable);
  }
};

TEST_F(TempFileTest, TempPathComesFromTmpdirWithASeparator) {
  char path[kPathSize];
  std::uint32_t length = get_temp_path(kPathSize, path);
  EXPECT_EQ(std::string(path), dir);
  EXPECT_EQ(length, dir.size());
  // A buffer too small gets the size needed, NUL included.
  EXPECT_EQ(get_temp_path(3, path), dir.size() + 1);
}

TEST_F(TempFileTest, TempPathFallsBackToTmp) {
  char path[kPathSize];
  unsetenv(kTempDirVariable);
  get_temp_path(kPathSize, path);
  EXPECT_STREQ(path, "/tmp/");
  setenv(kTempDirVariable, "", 1);
  get_temp_path(kPathSize, path);
  EXPECT_STREQ(path, "/tmp/");
}

TEST_F(TempFileTest, TempFileNameCreatesDistinctEmptyFiles) {
  char first[kPathSize];
  char second[kPathSize];
  std::uint32_t number = get_temp_file_name(dir.c_str(), "tvk", 0, first);
  ASSERT_NE(number, 0u);
  ASSERT_NE(get_temp_file_name(dir.c_str(), "tvk", 0, second), 0u);
  EXPECT_STRNE(first, second);
  char expected[kPathSize];
  std::snprintf(expected, sizeof(expected), "%stvk%X.tmp", dir.c_str(), number);
  EXPECT_STREQ(first, expected);
  EXPECT_TRUE(file_exists(first));
  EXPECT_FALSE(directory_exists(first));
  FILE* file = std::fopen(first, "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fgetc(file), EOF);
  std::fclose(file);
}

TEST_F(TempFileTest, TempFileNameNeverReusesAnExistingFile) {
  // Calls within one clock tick start from the same number, so most of these
  // must step past files made by the calls before. Each file gets a mark; a
  // file handed out twice would be emptied or shared.
  constexpr int kFiles = 300;
  std::set<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    char path[kPathSize];
    ASSERT_NE(get_temp_file_name(dir.c_str(), "t", 0, path), 0u);
    ASSERT_TRUE(paths.insert(path).second) << path;
    FILE* file = std::fopen(path, "r+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), EOF);  // new and empty
    std::fputs("mark", file);
    std::fclose(file);
  }
  for (const std::string& path : paths) {
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char mark[8] = {};
    EXPECT_NE(std::fgets(mark, sizeof(mark), file), nullptr);
    EXPECT_STREQ(mark, "mark") << path;
    std::fclose(file);
  }
}

TEST_F(TempFileTest, GivenNumberOnlyNamesTheFile) {
  char path[kPathSize];
  EXPECT_EQ(get_temp_file_name(dir.c_str(), "ab", 0x1a2b, path), 0x1a2bu);
  EXPECT_EQ(std::string(path), dir + "ab1A2B.tmp");
  EXPECT_FALSE(file_exists(path));
}

TEST_F(TempFileTest, CreateNewFileRefusesExistingAndUnreachablePaths) {
  std::string path = dir + "x.tmp";
  EXPECT_EQ(create_new_file(path.c_str()), kCreateFileOk);
  EXPECT_EQ(create_new_file(path.c_str()), kCreateFileExists);
  EXPECT_EQ(create_new_file((dir + "missing/x.tmp").c_str()), kCreateFileFailed);
  EXPECT_TRUE(directory_exists(dir.c_str()));
  EXPECT_FALSE(file_exists((dir + "missing").c_str()));
}

}  // namespace

TEST_F(TempFileTest, TempDirectoryProblemsAreNamed) {
  std::string file = dir + "plain";
  { std::ofstream(file) << "x"; }
  struct Case {
    std::string path;
    const char* problem;  // null: usable
  } cases[] = {
      {dir, nullptr},
      {dir + "missing/", "does not exist"},
      {file + "/", "is not a folder"},  // as the temporary path is given, with a separator
      {file, "is not a folder"},
  };
  for (const Case& c : cases) {
    const char* problem = temp_directory_problem(c.path.c_str());
    if (c.problem == nullptr)
      EXPECT_EQ(problem, nullptr) << c.path;
    else
      EXPECT_STREQ(problem, c.problem) << c.path;
  }
  if (geteuid() != 0) {  // the superuser may write anywhere
    std::string locked = dir + "locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    EXPECT_STREQ(temp_directory_problem(locked.c_str()), "is not writable");
  }
}
