#ifndef TABVET_PLATFORM_TEMPFILE_H_
#define TABVET_PLATFORM_TEMPFILE_H_

#include <cstdint>

// The system's temporary files, file attributes and timing, as the
// temporary-name service uses them. On POSIX the temporary directory is TMPDIR
// when set, else /tmp.

/// Writes the temporary directory, ending in a separator, into buffer (size
/// bytes). Returns its length without the NUL, the size needed when the buffer
/// is too small, or 0 when there is none.
std::uint32_t get_temp_path(std::uint32_t size, char* buffer);

/// Creates a new empty file in dir named prefix + hexadecimal number + ".tmp",
/// never an existing one, and writes its path into path (at least 260 bytes).
/// unique 0 lets the system pick the number. Returns the number used, or 0 on
/// failure.
std::uint32_t get_temp_file_name(const char* dir, const char* prefix, std::uint32_t unique,
                                 char* path);

/// True when something exists at path.
bool file_exists(const char* path);

/// True when path names an existing directory.
bool directory_exists(const char* path);

/// Null when dir is a directory this process may create files in; otherwise
/// a short phrase that says why not ("does not exist", "is not a folder",
/// "is not writable"). Creates nothing that stays.
const char* temp_directory_problem(const char* dir);

// Results of create_new_file.
constexpr int kCreateFileOk = 0;      // the file was created, empty
constexpr int kCreateFileExists = 1;  // something already exists at the path
constexpr int kCreateFileFailed = 2;  // the file could not be created for another reason

/// Creates a new empty file at path, failing rather than touching one that
/// exists (an exclusive create, so no other process can slip in between a test
/// and the create). Returns kCreateFileOk, kCreateFileExists or kCreateFileFailed.
int create_new_file(const char* path);

/// Milliseconds since some fixed point, wrapping at 2^32.
std::uint32_t get_tick_count();

/// Pauses the calling thread for the given number of milliseconds.
void sleep_milliseconds(std::uint32_t milliseconds);

#endif  // TABVET_PLATFORM_TEMPFILE_H_
