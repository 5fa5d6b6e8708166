#include "host/product_directory.h"

#include <cstring>
#include <string>

#include "messages/messages.h"
#include "platform/registry.h"

namespace {

constexpr char kProductCompany[] = "Corvane";  // company of find_product_directory
constexpr char kDefaultCompany[] = "Harwick";  // company when none is given
constexpr std::size_t kKeyPathSize = 256;  // the key path with its NUL
constexpr std::uint32_t kSubkeyNameSize = 260;
constexpr char kSoftwareKey[] = "Software";  // the keys lie below HKLM\\Software
constexpr char kKeySeparator = '\\';
constexpr char kCurrentVersionKey[] = "CurrentVersion";
constexpr char kLowestVersion[] = "00.00.00.00";
constexpr char kPathValue[] = "PathName";
constexpr int kFound = 0;
constexpr int kNotFound = 1;

bool is_version_name(const char* name) {
  return name[0] >= '0' && name[0] <= '9';
}

// Appends a separator and part to path. False when the result would not fit
// the key path's 256 characters.
bool append_key(std::string* path, const char* part) {
  if (path->size() + 1 + std::strlen(part) + 1 > kKeyPathSize)
    return false;
  *path += kKeySeparator;
  *path += part;
  return true;
}

// The subkey of key_path to read from when no version is given:
// "CurrentVersion" when present, else the greatest version name. False when
// key_path cannot be opened.
bool choose_version(const std::string& key_path, std::string* version) {
  RegistryKey key = 0;
  if (registry_open_key(key_path.c_str(), &key) != kRegistryOk)
    return false;
  std::string best = kLowestVersion;
  bool has_current = false;
  char name[kSubkeyNameSize];
  for (std::uint32_t index = 0; registry_enum_key(key, index, name, sizeof(name)) == kRegistryOk;
       ++index) {
    // Version names compare byte by byte, so "9.00" ranks above "10.00".
    if (is_version_name(name) && std::strcmp(name, best.c_str()) >= 0)
      best = name;
    if (compare_nocase(name, kCurrentVersionKey) == 0)
      has_current = true;
  }
  registry_close_key(key);
  *version = has_current ? std::string(kCurrentVersionKey) : best;
  return true;
}

}  // namespace

int find_product_directory(const char* product_key, char* directory) {
  return find_registered_path(kProductCompany, product_key, nullptr, directory);
}

int find_registered_path(const char* company, const char* product_key, const char* version,
                         char* directory) {
  if (product_key == nullptr || directory == nullptr)
    return kNotFound;
  std::string key_path = kSoftwareKey;
  if (!append_key(&key_path, company != nullptr ? company : kDefaultCompany) ||
      !append_key(&key_path, product_key))
    return kNotFound;
  if (version == nullptr) {
    std::string chosen;
    if (!choose_version(key_path, &chosen) || !append_key(&key_path, chosen.c_str()))
      return kNotFound;
  } else if (version[0] != '\0' && !append_key(&key_path, version)) {
    return kNotFound;
  }

  RegistryKey key = 0;
  if (registry_open_key(key_path.c_str(), &key) != kRegistryOk)
    return kNotFound;
  char value[kProductDirectorySize];
  std::uint32_t size = sizeof(value);
  int result = registry_query_value(key, kPathValue, value, &size);
  registry_close_key(key);
  if (result != kRegistryOk)
    return kNotFound;
  // The value is read as stored; make sure it ends inside the buffer.
  value[kProductDirectorySize - 1] = '\0';
  std::memcpy(directory, value, std::strlen(value) + 1);
  return kFound;
}
