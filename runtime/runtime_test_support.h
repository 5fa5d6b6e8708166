#ifndef TABVET_RUNTIME_RUNTIME_TEST_SUPPORT_H_
#define TABVET_RUNTIME_RUNTIME_TEST_SUPPORT_H_

// Test support of the runtime's tests: the compiled file of a pen table
// written in the test, made by the real compiler, and small edits of its
// bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/compiled_file.h"
#include "backend/test_tree.h"
#include "runtime/compiled_table.h"

namespace runtime_test {

// A fixture with a clean compile per test that compiles pen-table text into
// the bytes of its compiled file.
class CompiledTest : public test_tree::WriterTest {
 protected:
  // The compiled file of text, which must compile without errors.
  std::string compile(std::string_view text) {
    std::int32_t root = test_tree::tree(text);
    std::string out = path("table.ptb");
    write_compiled_file(out.c_str(), root, 0);
    EXPECT_EQ(get_error_class(), 0) << text;
    std::string bytes = test_tree::commit_and_read(out);
    reset_compile();
    return bytes;
  }

  // The loaded table of text; a load that fails fails the test.
  CompiledTable load(std::string_view text) {
    std::string bytes = compile(text);
    CompiledTable table;
    LoadError error;
    EXPECT_TRUE(load_compiled_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                    &table, &error))
        << text << "\n" << load_error_text(error);
    return table;
  }
};

// Writes value as a little-endian word at byte at of bytes.
inline void put_word(std::string* bytes, std::size_t at, std::int32_t value) {
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(bits >> (8 * i));
}

}  // namespace runtime_test

#endif  // TABVET_RUNTIME_RUNTIME_TEST_SUPPORT_H_
