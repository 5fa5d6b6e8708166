#include "platform/files.h"

#include <unistd.h>

std::FILE* open_file(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

bool remove_file(const char* path) { return ::unlink(path) == 0; }
