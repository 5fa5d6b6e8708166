#ifndef TABVET_PLATFORM_FILES_H_
#define TABVET_PLATFORM_FILES_H_

#include <cstdio>

// Opening files by path. Paths are narrow text: bytes as given on POSIX,
// UTF-8 on Windows, where they are opened through the wide file calls so that
// any name the file system can hold can be read.

/// Opens path with a C stdio mode ("rb", "r", "w"). Null on failure, with errno
/// set where the system sets it.
std::FILE* open_file(const char* path, const char* mode);

/// Removes the file at path. Returns true when it was removed.
bool remove_file(const char* path);

#endif  // TABVET_PLATFORM_FILES_H_
