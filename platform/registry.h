#ifndef TABVET_PLATFORM_REGISTRY_H_
#define TABVET_PLATFORM_REGISTRY_H_

#include <cstdint>

// Read access to the machine-wide registry hive (HKEY_LOCAL_MACHINE). On
// Windows these are the registry calls themselves. Elsewhere the hive is a text
// file in the registry export format ("Windows Registry Editor Version 5.00",
// [HKEY_LOCAL_MACHINE\Software\...] key lines, "Name"="value" string values),
// named by the environment variable TABVET_REGISTRY, or found next to the
// program (../share/tabvet/tabvet.reg from the directory of the executable).
// Key names match without regard to case; subkeys enumerate in file order.

using RegistryKey = std::intptr_t;

constexpr int kRegistryOk = 0;          // ERROR_SUCCESS
constexpr int kRegistryNotFound = 2;    // ERROR_FILE_NOT_FOUND
constexpr int kRegistryMoreData = 234;  // ERROR_MORE_DATA
constexpr int kRegistryNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS

/// Opens a key below HKEY_LOCAL_MACHINE for reading (access 0x20019).
/// Returns kRegistryOk and the key, or an error code.
int registry_open_key(const char* subkey, RegistryKey* key);

/// Reads the name of subkey number index (from 0) into name, at most size
/// bytes with its NUL. Returns kRegistryOk, or kRegistryNoMoreItems past the
/// last subkey, or kRegistryMoreData when the name does not fit.
int registry_enum_key(RegistryKey key, std::uint32_t index, char* name, std::uint32_t size);

/// Reads the string value called name into data. *size holds the buffer's size
/// on entry and the value's size with its NUL on return. Returns kRegistryOk,
/// kRegistryNotFound, or kRegistryMoreData when the value does not fit.
int registry_query_value(RegistryKey key, const char* name, char* data, std::uint32_t* size);

/// Closes a key from registry_open_key.
void registry_close_key(RegistryKey key);

/// Forgets what earlier opens learnt about the process (where the program
/// lies), so the next open looks again. Cannot fail.
void reset_registry_state();

#endif  // TABVET_PLATFORM_REGISTRY_H_
