#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace {

// The status of a run that ran out of memory.
constexpr int kStatusNoMemory = 2;

// The UTF-8 form of a UTF-16 argument: the program's paths are UTF-8 on
// Windows, so a name outside the ANSI code page reaches the file calls whole.
std::string to_utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1)
    return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  narrow.pop_back();  // the NUL the conversion wrote
  return narrow;
}

}  // namespace

// The arguments come as UTF-16 (wmain, linked with -municode) rather than
// through the ANSI code page, which maps letters it lacks to look-alikes.
int wmain(int argc, wchar_t** argv) {
  try {
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    std::vector<char*> pointers(static_cast<std::size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
      arguments[i] = to_utf8(argv[i]);
      pointers[i] = arguments[i].data();
    }
    return run_tabvet(argc, pointers.data());
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}
