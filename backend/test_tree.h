#ifndef TABVET_BACKEND_TEST_TREE_H_
#define TABVET_BACKEND_TEST_TREE_H_

// Test support for the writers' tests: builds and checks a small tree the way
// the parser and the compile driver do, and clears the compile's tables
// afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backend/codegen.h"
#include "backend/output_stream.h"
#include "backend/semantic.h"
#include "driver/diagnostics.h"
#include "driver/file_toolkit.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"
#include "frontend/working_units.h"

namespace test_tree {

// Trees are built in postfix order, as the parser builds them: every call
// makes one node, which takes its children off the node stack.

inline std::int32_t node(std::int32_t kind, std::int32_t value = 0) { return make_node(kind, value); }

// Opens a statement list, a case list or a value list.
inline void begin() { make_node(NodeKind::Marker, kMarkerStatements); }
inline void begin_values() { make_node(NodeKind::Marker, kMarkerValues); }
// Closes the list opened last.
inline std::int32_t block() { return make_node(NodeKind::Compound, 0); }
inline std::int32_t values() { return make_node(NodeKind::ValueList, 0); }

inline std::int32_t num(std::int32_t value) {
  std::int32_t index = make_node(NodeKind::Integer, 0);
  get_node(index).slot2 = value;
  return index;
}
inline std::int32_t real(double value) {
  std::int32_t index = make_node(NodeKind::Real, 0);
  set_node_real_value(get_node(index), value);
  return index;
}
inline std::int32_t wu(std::int32_t positional_units) {
  std::int32_t index = make_node(NodeKind::WorkingUnits, 0);
  get_node(index).slot2 = positional_units;
  return index;
}
inline std::int32_t var(const char* name) { return make_node(NodeKind::Variable, find_variable(name)); }
inline std::int32_t lval(const char* name) { return make_node(NodeKind::Lvalue, find_variable(name)); }
inline std::int32_t cons(const char* name) { return make_node(NodeKind::Constant, find_constant(name)); }
inline std::int32_t str(const char* text, std::int32_t pool = 0) {
  std::int32_t index = make_node(NodeKind::String, intern_string(text, pool));
  get_node(index).slot2 = pool;
  return index;
}
// A three-value series of series pool 0.
inline std::int32_t series3(std::int32_t a, std::int32_t b, std::int32_t c) {
  num(a);
  num(b);
  num(c);
  return make_node(NodeKind::Series, 3);
}

// A series of any pool, added directly (the parser's pool choice follows the
// assigned variable).
inline std::int32_t series_in(std::int32_t pool, std::initializer_list<double> list) {
  double* values = static_cast<double*>(std::malloc(sizeof(double) * list.size()));
  std::copy(list.begin(), list.end(), values);
  std::int32_t entry = add_series(values, static_cast<std::int32_t>(list.size()), pool);
  std::int32_t index = make_node(NodeKind::Stop, 0);
  SyntaxNode& series = get_node(index);
  series.kind = NodeKind::Series;
  series.slot1 = entry;
  series.slot2 = pool;
  return index;
}

// Closes the top-level list (opened by begin) and analyses it like the
// compile driver; returns the root. Fails the test on any error.
inline std::int32_t finish() {
  set_working_units(kDefaultSuPerMu, kDefaultPuPerSu);
  std::int32_t root = make_node(NodeKind::Compound, 0);
  pop_node();
  reset_node_stack();
  EXPECT_EQ(get_error_class(), 0);
  analyze(root);
  EXPECT_EQ(get_error_class(), 0);
  return root;
}

// Frees everything a compile made, as the compile driver's clean-up does.
inline void free_compile() {
  free_labels();
  free_series_pools();
  free_string_pools();
  free_node_stack();
  free_node_pool();
  reset_semantic();
  close_output_stream();
  set_error_class(0);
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
    free_compile();
    dir_ = std::filesystem::temp_directory_path() /
           ("tabvet_writer_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    free_compile();
    std::filesystem::remove_all(dir_);
    release_file_toolkit();
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

}  // namespace test_tree

#endif  // TABVET_BACKEND_TEST_TREE_H_
