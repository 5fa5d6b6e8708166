/*
 * Reads a variable through getenv, copying its bytes unconverted.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

std::uint32_t get_environment_variable(const char* name, char* buffer, std::uint32_t size) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return 0;
  std::size_t length = std::strlen(value);
  // Size 5 holds "abcd" plus NUL and returns 4; size 4 returns 5, copying nothing.
  if (length + 1 > size)
    return static_cast<std::uint32_t>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<std::uint32_t>(length);
}
