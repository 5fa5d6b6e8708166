#include "driver/feature_input.h"

#include <cstdio>
#include <cstring>

namespace {

// A feature table starts with these eight bytes.
constexpr char kFeatureTableMagic[] = "MR_FETBL";
constexpr std::size_t kMagicLength = 8;

// True when the file at path starts with the feature table magic.
bool starts_with_magic(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  char head[kMagicLength];
  bool read = std::fread(head, 1, kMagicLength, file) == kMagicLength;
  std::fclose(file);
  return read && std::memcmp(head, kFeatureTableMagic, kMagicLength) == 0;
}

}  // namespace

bool convert_feature_table(std::string* path) {
  if (!starts_with_magic(*path))
    return false;
  // Feature tables are not read yet: the file is compiled as it stands.
  std::fprintf(stderr, "Error loading feature table %s\n", path->c_str());
  return false;
}
