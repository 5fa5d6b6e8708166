#include "platform/environment.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/wide_path-win32.h"

// Names and values are UTF-8, like every text the program takes from the
// system, so a value such as a folder outside the ANSI code page comes whole.
std::uint32_t get_environment_variable(const char* name, char* buffer, std::uint32_t size) {
  std::wstring wide_name = utf8_to_wide(name);
  DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0)
    return 0;
  std::wstring value(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length == 0 || length >= needed)
    return 0;
  value.resize(length);
  std::string narrow = wide_to_utf8(value);
  if (narrow.size() + 1 > size)
    return static_cast<std::uint32_t>(narrow.size() + 1);
  std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
  return static_cast<std::uint32_t>(narrow.size());
}
