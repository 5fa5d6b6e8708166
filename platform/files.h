#ifndef TABVET_PLATFORM_FILES_H_
#define TABVET_PLATFORM_FILES_H_

#include <cstddef>

// Whole-file replacement: the new content is written to a temporary file in
// the target's directory and renamed over the target, so the target holds
// either its old content or the whole new content, never a part.

/// Replaces the content of path with size bytes of data. A missing file is
/// created. Returns true on success; on failure the target is unchanged.
bool replace_file_contents(const char* path, const void* data, std::size_t size);

/// Creates path as an empty file when nothing exists there. Returns true when
/// a file exists at path afterwards.
bool create_file_if_missing(const char* path);

/// True when path names an existing file (not a directory) that this process
/// may write.
bool is_writable_file(const char* path);

#endif  // TABVET_PLATFORM_FILES_H_
