#ifndef TABVET_PLATFORM_FILES_H_
#define TABVET_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opening files by path. Paths are narrow text: bytes as given on POSIX,
// UTF-8 on Windows, where they are opened through the wide file calls so that
// any name the file system can hold can be read.

/// Opens path with a C stdio mode ("rb", "r", "w"). Null on failure, with errno
/// set where the system sets it.
std::FILE* open_file(const char* path, const char* mode);

/// Removes the file at path. Returns true when it was removed.
bool remove_file(const char* path);

/// The size of a regular file that stream reads, into *size, without moving
/// its position: a hint for the buffer a whole read needs. False for a pipe,
/// a FIFO or a device, whose size cannot be known before it is read.
bool regular_file_size(std::FILE* stream, std::uint64_t* size);

/// The size of data[0..size) without the end mark that cmd's copy writes
/// when it joins text files: one or more Ctrl-Z (0x1A) bytes at the very end,
/// optionally followed by one line end (LF or CR LF). A Ctrl-Z anywhere else
/// is part of the text.
std::size_t size_without_end_mark(const char* data, std::size_t size);

/// 3 when data[0..size) starts with the UTF-8 byte-order mark that Notepad
/// and other editors write at the start of a file, else 0.
std::size_t byte_order_mark_length(const char* data, std::size_t size);

#endif  // TABVET_PLATFORM_FILES_H_
