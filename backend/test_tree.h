#ifndef TABVET_BACKEND_TEST_TREE_H_
#define TABVET_BACKEND_TEST_TREE_H_

// Test support for the writers' tests: the analysed tree of a pen table
// written in the test, a scratch directory for the outputs, and a fresh
// compile per test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/compile_driver.h"
#include "driver/file_toolkit.h"
#include "frontend/tree_text_test.h"

namespace test_tree {

// The root of text parsed and analysed as a compile does it; the table must
// be free of errors, or the test fails.
inline std::int32_t tree(std::string_view text) {
  std::int32_t root = tree_text::analyzed_tree(text);
  EXPECT_EQ(get_error_class(), 0) << text;
  return root;
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the written outputs in place, as a run does after its last writer, and
// reads the file at path.
inline std::string commit_and_read(const std::string& path) {
  CommitFailure failure;
  EXPECT_EQ(ft_commit(&failure), 0) << failure.path << ": " << failure.reason;
  return read_all(path);
}

// A fixture with a scratch directory and a clean compile per test.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_file_toolkit(), 0);
    reset_compile();
    dir_ = std::filesystem::temp_directory_path() /
           ("tabvet_writer_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    reset_compile();
    std::filesystem::remove_all(dir_);
    release_file_toolkit();
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

}  // namespace test_tree

#endif  // TABVET_BACKEND_TEST_TREE_H_
