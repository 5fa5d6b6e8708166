// Fuzzes the registry file reader and the product directory lookup: the bytes
// are the file that TABVET_REGISTRY names. Every lookup must answer within its
// buffers, whatever lines the file holds.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/product_directory.h"
#include "platform/registry.h"

namespace {

constexpr char kProductKey[] = "MAREN Provider";
constexpr char kProductPath[] = "Software\\Corvane\\MAREN Provider";
constexpr char kMachineHivePrefix[] = "HKEY_LOCAL_MACHINE\\";
constexpr std::uint32_t kNameRoom = 260;
constexpr std::uint32_t kSmallRoom = 4;
constexpr std::uint32_t kMaxSubkeysWalked = 64;

// Fills the rest of a buffer with a byte no lookup writes, to see how far a
// result reaches.
constexpr char kUntouched = '\x7f';

void check_directory(int result, const char* directory) {
  if (result != 0 && result != 1)
    std::abort();
  if (result == 0 && std::memchr(directory, '\0', kProductDirectorySize) == nullptr)
    std::abort();
}

// Opens subkey and reads everything a caller can read from it, with a roomy
// and a tight buffer each.
void walk_key(const std::string& subkey) {
  RegistryKey key = 0;
  if (registry_open_key(subkey.c_str(), &key) != kRegistryOk)
    return;
  for (std::uint32_t room : {kNameRoom, kSmallRoom}) {
    std::string name(room + 1, kUntouched);
    for (std::uint32_t index = 0; index < kMaxSubkeysWalked; ++index) {
      int result = registry_enum_key(key, index, name.data(), room);
      if (result == kRegistryNoMoreItems)
        break;
      if (name[room] != kUntouched)
        std::abort();
      if (result == kRegistryOk && std::memchr(name.data(), '\0', room) == nullptr)
        std::abort();
    }
    std::string data(room + 1, kUntouched);
    std::uint32_t size = room;
    int result = registry_query_value(key, "PathName", data.data(), &size);
    if (data[room] != kUntouched)
      std::abort();
    if (result == kRegistryOk && (size > room || std::memchr(data.data(), '\0', room) == nullptr))
      std::abort();
  }
  registry_close_key(key);
}

// The first key line of the file, without its brackets and hive, so that the
// keys the file itself names get opened too.
std::string first_key(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t open = text.find('[');
  if (open == std::string::npos)
    return std::string();
  std::size_t close = text.find(']', open);
  std::string key = text.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                     : close - open - 1);
  if (key.rfind(kMachineHivePrefix, 0) == 0)
    key.erase(0, sizeof kMachineHivePrefix - 1);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_messages();
  setenv("TABVET_REGISTRY", fuzz_path("tabvet.reg").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz_path("tabvet.reg");
  fuzz_write_file(path, data, size);

  char directory[kProductDirectorySize];
  check_directory(find_product_directory(kProductKey, directory), directory);
  check_directory(find_registered_path(nullptr, kProductKey, nullptr, directory), directory);
  check_directory(find_registered_path("Corvane", kProductKey, "", directory), directory);
  check_directory(find_registered_path("Corvane", kProductKey, "CurrentVersion", directory),
                  directory);

  walk_key(kProductPath);
  walk_key("Software");
  walk_key(first_key(data, size));
  return 0;
}
