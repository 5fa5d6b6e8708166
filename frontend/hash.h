#ifndef TABVET_FRONTEND_HASH_H_
#define TABVET_FRONTEND_HASH_H_

#include <cstdint>
#include <string_view>

/// FNV-1a over the bytes of text: the one hash of the compiler's lookups (the
/// lexer's word cache, the string pools' indexes and the feature tree's index
/// of names by parent), which take its low bits.
inline std::uint32_t hash_bytes(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

#endif  // TABVET_FRONTEND_HASH_H_
