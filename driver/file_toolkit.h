#ifndef TABVET_DRIVER_FILE_TOOLKIT_H_
#define TABVET_DRIVER_FILE_TOOLKIT_H_

#include <cstdint>
#include <string>
#include <vector>

// The file toolkit: the only way the compiler reads its input and writes its
// outputs. One instance lives for the whole run; the driver creates it at
// start-up and every compile goes through the five operations below.
//
// Files opened for writing never change on disk before ft_commit. Opening
// one only checks that it could be created or replaced; each write puts the
// handle's whole content into a complete temporary file beside the target;
// closing the handle leaves that file waiting; ft_commit then moves every
// waiting output into place, and ft_discard drops them all. So a failed run
// creates no output and changes none, and a reader never sees a half-written
// file. Text-mode handles (no binary flag) write CRLF line ends on Windows.

// Open flags, as the runtime's low-level open takes them.
constexpr std::int32_t kOpenWriteOnly = 0x0001;
constexpr std::int32_t kOpenReadWrite = 0x0002;
constexpr std::int32_t kOpenCreate = 0x0100;
constexpr std::int32_t kOpenBinary = 0x8000;

/// Creates the toolkit instance, or takes one more reference on it. On failure
/// prints "QFINIT, Unable to initialize QF toolkit" through the message
/// services and returns -1; otherwise 0.
int init_file_toolkit();

/// Drops one reference; the last one releases the instance. Returns 0.
int release_file_toolkit();

/// Opens path. For writing (flags 1 or 2) the path must be one where an output
/// can be created or replaced; nothing is created. Returns a handle, or -1 when
/// it cannot be opened.
std::int32_t ft_open(std::int32_t mode, const char* path, std::int32_t flags);

/// Closes a handle from ft_open. What a write handle wrote waits for
/// ft_commit; a later write handle for the same file takes its place.
void ft_close(std::int32_t handle);

/// Reads up to count bytes. Returns the number read, or -1.
std::int32_t ft_read(std::int32_t handle, void* buffer, std::int32_t count);

/// Writes count bytes at the handle's position, into the handle's temporary
/// file. Returns count, or -1 when it cannot be written completely.
std::int32_t ft_write(std::int32_t handle, const void* buffer, std::int32_t count);

/// The size of the regular file a read handle reads, into *size, without
/// moving its position. False for a pipe, a FIFO, a device or a write handle.
bool ft_size_hint(std::int32_t handle, std::uint64_t* size);

// Why ft_commit stopped.
struct CommitFailure {
  std::string path;                   // the output that could not be put in place, as given
  std::string reason;                 // why, in a few words ("access denied")
  std::vector<std::string> replaced;  // the outputs already in place before it, as given
};

/// Puts every output waiting since the last commit or discard into place, in
/// the order their handles were closed. Returns 0; or -1 with *failure filled
/// when one cannot be put in place: the outputs before it are replaced, it and
/// those after it keep their old content, and no temporary file is left.
int ft_commit(CommitFailure* failure);

/// Drops every output waiting since the last commit or discard, and what open
/// write handles have written: no file changes. Cannot fail.
void ft_discard();

#endif  // TABVET_DRIVER_FILE_TOOLKIT_H_
