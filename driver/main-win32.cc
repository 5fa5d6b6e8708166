#include "driver/driver.h"
#include "platform/wide_path-win32.h"

namespace {

// The status of a run that ran out of memory.
constexpr int kStatusNoMemory = 2;

}  // namespace

// The arguments reach tabvet as UTF-8, the program's form of paths on
// Windows, so a name outside the ANSI code page reaches the file calls whole.
int wmain(int argc, wchar_t** argv) { return run_with_utf8_arguments(argc, argv, run_tabvet, kStatusNoMemory); }
