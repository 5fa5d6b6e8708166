#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/wide_path-win32.h"

namespace {

// The status of a run that ran out of memory.
constexpr int kStatusNoMemory = 2;

}  // namespace

// The arguments come as UTF-16 (wmain, linked with -municode) rather than
// through the ANSI code page, which maps letters it lacks to look-alikes, and
// are handed on as UTF-8, the program's form of paths on Windows, so a name
// outside the ANSI code page reaches the file calls whole.
int wmain(int argc, wchar_t** argv) {
  try {
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    std::vector<char*> pointers(static_cast<std::size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
      arguments[i] = wide_to_utf8(argv[i]);
      pointers[i] = arguments[i].data();
    }
    return run_tabvet(argc, pointers.data());
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}
