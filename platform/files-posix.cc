/*
 * Paths go to fopen and unlink as the given bytes.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

std::FILE* open_file(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

bool remove_file(const char* path) { return ::unlink(path) == 0; }

bool regular_file_size(std::FILE* stream, std::uint64_t* size) {
  struct stat info;
  // S_ISREG turns down pipes and devices, which fstat also answers for; *size stays untouched
  // then.
  if (::fstat(::fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}
