#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "platform/wide_path-win32.h"
#include "tabkit/tabkit.h"

// The arguments come as UTF-16 (wmain, linked with -municode) and are handed
// on as UTF-8, tabkit's form of text on every platform: a name outside the
// ANSI code page reaches the program whole.
int wmain(int argc, wchar_t** argv) {
  try {
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    std::vector<char*> pointers(static_cast<std::size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
      arguments[i] = wide_to_utf8(argv[i]);
      pointers[i] = arguments[i].data();
    }
    return tabkit_main(argc, pointers.data());
  } catch (const std::bad_alloc&) {
    return kStatusUsage;
  }
}
