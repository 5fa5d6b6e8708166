#ifndef TABVET_PLATFORM_PATH_H_
#define TABVET_PLATFORM_PATH_H_

// The directory separator of the platform: every path the program joins uses
// it. A directory that already ends in either separator counts as ending in one.

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

/// True for '\\' and '/', the characters that may end a directory name.
inline bool is_path_separator(char c) {
  return c == '\\' || c == '/';
}

#endif  // TABVET_PLATFORM_PATH_H_
