#include "platform/environment.h"

#include <windows.h>

std::uint32_t get_environment_variable(const char* name, char* buffer, std::uint32_t size) {
  return GetEnvironmentVariableA(name, buffer, size);
}
