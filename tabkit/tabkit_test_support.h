#ifndef TABVET_TABKIT_TABKIT_TEST_SUPPORT_H_
#define TABVET_TABKIT_TABKIT_TEST_SUPPORT_H_

// Test support of tabkit's tests: running the program's entry on words, as
// a command line would, and writing the files a run reads.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tabkit/tabkit.h"

namespace tabkit_test {

// Runs tabkit on words (the program's name is added in front), appending
// what it prints to *out and *err; returns its status.
inline int run_words(std::vector<std::string> words, std::string* out, std::string* err) {
  words.insert(words.begin(), "tabkit");
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return run_tabkit(static_cast<int>(words.size()), argv.data(), out, err);
}

// Writes bytes to the file at path, replacing it.
inline void write_file(const std::string& path, std::string_view bytes) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr)
    return;
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fclose(stream);
}

}  // namespace tabkit_test

#endif  // TABVET_TABKIT_TABKIT_TEST_SUPPORT_H_
