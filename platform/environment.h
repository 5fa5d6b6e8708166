#ifndef TABVET_PLATFORM_ENVIRONMENT_H_
#define TABVET_PLATFORM_ENVIRONMENT_H_

#include <cstdint>

/// Reads the environment variable name into buffer (size bytes). Returns the
/// value's length without the NUL when it fits, the size needed with the NUL
/// when it does not, and 0 when the variable is not set (or is empty).
std::uint32_t get_environment_variable(const char* name, char* buffer, std::uint32_t size);

#endif  // TABVET_PLATFORM_ENVIRONMENT_H_
