#ifndef TABVET_PLATFORM_WIDE_PATH_WIN32_H_
#define TABVET_PLATFORM_WIDE_PATH_WIN32_H_

// For the -win32 sources only: the program's paths are UTF-8, the system's
// file calls take UTF-16. A path whose full form passes the system's old limit
// of MAX_PATH characters is handed over in its \\?\ form, which has none.

#include <windows.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

// Full paths from this length on take the \\?\ form: a folder must leave room
// for a name of 8.3 characters below MAX_PATH.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

/// The UTF-16 form of UTF-8 text; bytes that are no UTF-8 become U+FFFD.
inline std::wstring utf8_to_wide(std::string_view text) {
  if (text.empty())
    return std::wstring();
  int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

/// The UTF-8 form of UTF-16 text.
inline std::string wide_to_utf8(std::wstring_view text) {
  if (text.empty())
    return std::string();
  int length = static_cast<int>(text.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

/// Runs entry, a main that takes its arguments as UTF-8, on wmain's
/// arguments (UTF-16, linked with -municode) made UTF-8. They do not pass
/// through the ANSI code page, which maps letters it lacks to look-alikes, so
/// a name outside it reaches the program whole. Returns entry's status, or
/// no_memory when the arguments cannot be held.
inline int run_with_utf8_arguments(int argc, wchar_t** argv, int (*entry)(int, char**), int no_memory) {
  try {
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    std::vector<char*> pointers(static_cast<std::size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
      arguments[i] = wide_to_utf8(argv[i]);
      pointers[i] = arguments[i].data();
    }
    return entry(argc, pointers.data());
  } catch (const std::bad_alloc&) {
    return no_memory;
  }
}

/// The full path of path: drive and current folder applied, "." and ".."
/// resolved, slashes made backslashes. Empty when the system cannot make one.
inline std::wstring full_path(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return std::wstring();
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size)
    return std::wstring();
  full.resize(length);
  return full;
}

/// True for a path already in a form the system takes without its limit, or
/// a device's: \\?\ or \\.\ in front.
inline bool is_raw_path(const std::wstring& path) {
  return path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
         (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
}

/// The \\?\ form of a full path (\\?\UNC\server\share for a network path).
inline std::wstring extended_path(const std::wstring& full) {
  if (is_raw_path(full))
    return full;
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\')
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

/// The wide path for the system's file calls: the path as given while its
/// full form stays below kPlainPathLimit, else that full form as \\?\.
inline std::wstring system_path(std::string_view path) {
  std::wstring wide = utf8_to_wide(path);
  if (is_raw_path(wide))
    return wide;
  std::wstring full = full_path(wide);
  if (full.size() < kPlainPathLimit)
    return wide;
  return extended_path(full);
}

#endif  // TABVET_PLATFORM_WIDE_PATH_WIN32_H_
