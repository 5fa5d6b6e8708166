#ifndef TABVET_MESSAGES_TEST_CATALOG_H_
#define TABVET_MESSAGES_TEST_CATALOG_H_

// Builds small catalog files for the message services' tests, so each test
// states the texts it looks up next to its assertions. Tests that need a
// damaged catalog patch the bytes before writing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_catalog {

struct Message {
  std::uint32_t number;  // full message number
  std::string text;      // template bytes as stored (ANSI)
};

inline void put_u16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put_u16(bytes, at, value & 0xFFFF);
  put_u16(bytes, at + 2, value >> 16);
}

// Offset of entry n's 12 bytes.
inline std::size_t entry_offset(int n) {
  return 20 + 12 * static_cast<std::size_t>(n);
}

/// The bytes of a catalog of facility holding messages; the entry count is the
/// highest entry number among them.
inline std::string build(std::uint16_t facility, const std::vector<Message>& messages) {
  int count = 0;
  for (const Message& m : messages)
    count = std::max(count, static_cast<int>((m.number >> 3) & 0xFFF));
  std::string bytes(entry_offset(count + 1), '\0');
  bytes.replace(0, 3, "KVT");
  put_u16(bytes, 4, facility);
  put_u32(bytes, 16, static_cast<std::uint32_t>(count));
  for (const Message& m : messages) {
    int n = static_cast<int>((m.number >> 3) & 0xFFF);
    put_u32(bytes, entry_offset(n), m.number);
    put_u32(bytes, entry_offset(n) + 4, static_cast<std::uint32_t>(bytes.size()));
    std::string length(2, '\0');
    put_u16(length, 0, static_cast<std::uint32_t>(m.text.size()));
    bytes += length + m.text;
  }
  return bytes;
}

/// Writes bytes to a file named name in the test's temporary directory and
/// returns its path.
inline std::string write(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

}  // namespace test_catalog

#endif  // TABVET_MESSAGES_TEST_CATALOG_H_
