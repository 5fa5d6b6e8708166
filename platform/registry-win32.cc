#include "platform/registry.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/wide_path-win32.h"

// Key names, value names and string values are UTF-8 on this side, so that a
// product directory named outside the ANSI code page is read whole.

namespace {

// KEY_READ: query values, enumerate subkeys, notify, read control.
constexpr REGSAM kReadAccess = 0x20019;
constexpr DWORD kLongestKeyName = 256;  // characters of a key name, with its NUL

HKEY to_handle(RegistryKey key) {
  return reinterpret_cast<HKEY>(key);
}

bool is_text(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Reads the value called name whole: its type and its bytes. Returns the
// system's result.
LONG read_value(HKEY key, const std::wstring& name, DWORD* type, std::string* bytes) {
  LONG result = ERROR_MORE_DATA;
  DWORD size = 0;
  while (result == ERROR_MORE_DATA) {
    bytes->resize(size);
    DWORD got = size;
    result = RegQueryValueExW(key, name.c_str(), nullptr, type,
                              reinterpret_cast<BYTE*>(bytes->data()), &got);
    size = got;
  }
  bytes->resize(size);
  return result;
}

// text with the environment variables it names (%ProgramFiles%) replaced by
// their values in this process; a name that is not set stays as written, and
// text that cannot be expanded is returned as it is.
std::wstring expanded(const std::wstring& text) {
  std::wstring result(text.size() + 1, L'\0');
  for (;;) {
    DWORD room = static_cast<DWORD>(result.size());
    DWORD needed = ExpandEnvironmentStringsW(text.c_str(), result.data(), room);
    if (needed == 0)
      return text;
    if (needed <= room) {
      result.resize(needed - 1);  // without the NUL
      return result;
    }
    result.resize(needed);
  }
}

// A text value's bytes as UTF-8, without the NULs that end it. A value of
// type REG_EXPAND_SZ names its variables to be expanded when it is read, as
// a path such as "%ProgramFiles%\tabvet" expects; REG_SZ stays as stored.
std::string text_value(const std::string& bytes, DWORD type) {
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  while (!wide.empty() && wide.back() == L'\0')
    wide.pop_back();
  return wide_to_utf8(type == REG_EXPAND_SZ ? expanded(wide) : wide);
}

}  // namespace

int registry_open_key(const char* subkey, RegistryKey* key) {
  HKEY handle = nullptr;
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, utf8_to_wide(subkey).c_str(), 0, kReadAccess,
                              &handle);
  if (result == ERROR_SUCCESS)
    *key = reinterpret_cast<RegistryKey>(handle);
  return static_cast<int>(result);
}

int registry_enum_key(RegistryKey key, std::uint32_t index, char* name, std::uint32_t size) {
  wchar_t wide[kLongestKeyName];
  DWORD length = kLongestKeyName;
  LONG result = RegEnumKeyExW(to_handle(key), index, wide, &length, nullptr, nullptr, nullptr,
                              nullptr);
  if (result != ERROR_SUCCESS)
    return static_cast<int>(result);
  std::string narrow = wide_to_utf8(std::wstring_view(wide, length));
  if (narrow.size() + 1 > size)
    return kRegistryMoreData;
  std::memcpy(name, narrow.c_str(), narrow.size() + 1);
  return kRegistryOk;
}

// A text value comes back as UTF-8 with one NUL, stored with or without its
// own, a REG_EXPAND_SZ value expanded; other types as their bytes.
int registry_query_value(RegistryKey key, const char* name, char* data, std::uint32_t* size) {
  DWORD type = REG_NONE;
  std::string bytes;
  std::wstring wide_name = utf8_to_wide(name != nullptr ? name : "");
  LONG result = read_value(to_handle(key), wide_name, &type, &bytes);
  if (result != ERROR_SUCCESS)
    return static_cast<int>(result);
  std::string value = is_text(type) ? text_value(bytes, type) + '\0' : bytes;
  std::uint32_t room = *size;
  *size = static_cast<std::uint32_t>(value.size());
  if (data == nullptr)
    return kRegistryOk;
  if (value.size() > room)
    return kRegistryMoreData;
  std::memcpy(data, value.data(), value.size());
  return kRegistryOk;
}

void registry_close_key(RegistryKey key) {
  RegCloseKey(to_handle(key));
}

void reset_registry_state() {
  // The system registry keeps nothing on this side between opens.
}
