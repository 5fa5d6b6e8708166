#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"

namespace {

// The length of the last message swallowed: volatile, so that the length is
// taken whatever the optimiser makes of a value nobody reads.
volatile std::size_t last_length = 0;

void swallow_message(std::uint32_t, char* text, std::intptr_t) {
  // Touch the whole text so that a missing terminator shows under ASan.
  last_length = std::strlen(text);
}

// Removes the scratch directory and the files in it when the process ends
// normally; after a crash it stays, with the files of the input that crashed.
void remove_scratch_directory() {
  const std::string& directory = fuzz_scratch_directory();
  if (DIR* listing = opendir(directory.c_str())) {
    while (dirent* entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        ::unlink((directory + "/" + entry->d_name).c_str());
    }
    closedir(listing);
  }
  ::rmdir(directory.c_str());
}

}  // namespace

const std::string& fuzz_scratch_directory() {
  static std::string directory;
  if (directory.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                          "/tabvet-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    directory = pattern;
    std::atexit(remove_scratch_directory);
  }
  return directory;
}

std::string fuzz_path(const char* name) {
  return fuzz_scratch_directory() + "/" + name;
}

void fuzz_write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size != 0 && std::fwrite(data, 1, size, file) != size)
    std::abort();
  if (std::fclose(file) != 0)
    std::abort();
}

bool fuzz_read_file(const std::string& path, std::string* content) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  content->clear();
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) != 0)
    content->append(block, got);
  std::fclose(file);
  return true;
}

void fuzz_init_messages() {
  message_lock_init();
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  fuzz_install_sink();
}

void fuzz_install_sink() {
  set_output_callback(swallow_message, 0);
  set_pass_through(1, nullptr);
}

void fuzz_open_test_catalog() {
  if (open_message_file(TABVET_FUZZ_TEST_CATALOG) != 0) {
    std::fprintf(stderr, "cannot open the test catalog %s\n", TABVET_FUZZ_TEST_CATALOG);
    std::abort();
  }
  fuzz_install_sink();
}
