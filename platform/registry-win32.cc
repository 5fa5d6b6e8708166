#include "platform/registry.h"

#include <windows.h>

namespace {

// KEY_READ: query values, enumerate subkeys, notify, read control.
constexpr REGSAM kReadAccess = 0x20019;

HKEY to_handle(RegistryKey key) {
  return reinterpret_cast<HKEY>(key);
}

}  // namespace

int registry_open_key(const char* subkey, RegistryKey* key) {
  HKEY handle = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, kReadAccess, &handle);
  if (result == ERROR_SUCCESS)
    *key = reinterpret_cast<RegistryKey>(handle);
  return static_cast<int>(result);
}

int registry_enum_key(RegistryKey key, std::uint32_t index, char* name, std::uint32_t size) {
  return static_cast<int>(RegEnumKeyA(to_handle(key), index, name, size));
}

int registry_query_value(RegistryKey key, const char* name, char* data, std::uint32_t* size) {
  DWORD type = 0;
  DWORD bytes = *size;
  LONG result = RegQueryValueExA(to_handle(key), name, nullptr, &type,
                                 reinterpret_cast<BYTE*>(data), &bytes);
  if (result != ERROR_SUCCESS || data == nullptr) {
    *size = bytes;
    return static_cast<int>(result);
  }
  // A string stored without its NUL comes back unterminated; callers copy the
  // value as a C string, so add the NUL here, or report that it does not fit.
  if (bytes == 0 || data[bytes - 1] != '\0') {
    if (bytes >= *size) {
      *size = bytes + 1;
      return kRegistryMoreData;
    }
    data[bytes] = '\0';
    ++bytes;
  }
  *size = bytes;
  return kRegistryOk;
}

void registry_close_key(RegistryKey key) {
  RegCloseKey(to_handle(key));
}

void reset_registry_state() {
  // The system registry keeps nothing on this side between opens.
}
