#include "platform/wide_path-win32.h"
#include "tabkit/tabkit.h"

// The arguments reach tabkit as UTF-8, its form of text on every platform.
int wmain(int argc, wchar_t** argv) { return run_with_utf8_arguments(argc, argv, tabkit_main, kStatusUsage); }
