#ifndef TABVET_DRIVER_FILE_TOOLKIT_H_
#define TABVET_DRIVER_FILE_TOOLKIT_H_

#include <cstdint>

// The file toolkit: the only way the compiler reads its input and writes its
// outputs. One instance lives for the whole run; the driver creates it at
// start-up and every compile goes through the five operations below.
//
// Files opened for writing never change on disk until data is written: a
// write replaces the whole content of the file at once (through a temporary
// file in the same directory renamed over it), so a reader never sees a
// half-written file and an existing file keeps its content when nothing is
// written. Text-mode handles (no binary flag) write CRLF line ends on Windows.

// Open flags, as the runtime's low-level open takes them.
constexpr std::int32_t kOpenReadOnly = 0x0000;
constexpr std::int32_t kOpenWriteOnly = 0x0001;
constexpr std::int32_t kOpenReadWrite = 0x0002;
constexpr std::int32_t kOpenCreate = 0x0100;
constexpr std::int32_t kOpenBinary = 0x8000;

// Seek origins.
constexpr std::int32_t kSeekStart = 0;
constexpr std::int32_t kSeekEnd = 2;

/// Creates the toolkit instance, or takes one more reference on it. On failure
/// prints "QFINIT, Unable to initialize QF toolkit" through the message
/// services and returns -1; otherwise 0.
int init_file_toolkit();

/// Drops one reference; the last one releases the instance. Returns 0.
int release_file_toolkit();

/// Opens path. Returns a handle, or -1 when it cannot be opened.
std::int32_t ft_open(std::int32_t mode, const char* path, std::int32_t flags);

/// Closes a handle from ft_open.
void ft_close(std::int32_t handle);

/// Reads up to count bytes. Returns the number read, or -1.
std::int32_t ft_read(std::int32_t handle, void* buffer, std::int32_t count);

/// Writes count bytes at the handle's position. Returns count, or -1.
std::int32_t ft_write(std::int32_t handle, const void* buffer, std::int32_t count);

/// Moves the position to offset from the start (0) or the end (2). Returns the
/// new position from the start, or -1.
std::int32_t ft_seek(std::int32_t handle, std::int32_t offset, std::int32_t origin);

#endif  // TABVET_DRIVER_FILE_TOOLKIT_H_
