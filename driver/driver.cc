#include "driver/driver.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "driver/feature_input.h"
#include "driver/file_toolkit.h"
#include "host/environment.h"
#include "host/product_directory.h"
#include "messages/messages.h"
#include "platform/codepage.h"
#include "platform/com.h"

namespace {

constexpr const char* kProductKey = "MAREN Provider";
constexpr const char* kDebugVariable = "MAREN_DEBUG";
constexpr const char* kCatalogDirectory = "msg";
constexpr const char* kCatalogName = "ptmsg";
constexpr const char* kCatalogExtension = "msg";
constexpr double kSubUnitsPerMaster = 10.0;
constexpr double kPositionalPerSub = 10.0;
constexpr std::int32_t kDefaultOpenMode = 0;

// make_path writes at most this many bytes with the NUL.
constexpr std::size_t kPathBufferSize = 520;

// What the entry point holds for the length of the run. Paths are strings of
// any length: a long path is taken as it is, never cut or overrun.
struct RunSettings {
  std::string input_path;      // the file to compile; may become a temporary pen table
  std::string object_path;     // "-o": the compiled file
  std::string structure_path;  // "-s": the structure listing
  std::string assembly_path;   // "-a": the assembly listing
  std::string catalog_path;    // the message catalog in the product directory
  std::string saved_locale;    // the locale of all categories at start-up
  bool temporary = false;      // input_path names a temporary pen table to delete
};

// The console output routine: every catalog message reaches the user here,
// converted to the console's code page, one line each on standard error.
void console_output(std::uint32_t, char* text, std::intptr_t) {
  char_to_oem(text);
  std::fprintf(stderr, "%s\n", text);
}

// Reads the options before the last argument; the last is always the input.
void scan_command_line(int argc, char** argv, RunSettings* run) {
  for (int i = 0; i < argc - 1; ++i) {
    std::string* target = nullptr;
    if (std::strcmp(argv[i], "-o") == 0)
      target = &run->object_path;
    else if (std::strcmp(argv[i], "-s") == 0)
      target = &run->structure_path;
    else if (std::strcmp(argv[i], "-a") == 0)
      target = &run->assembly_path;
    if (target != nullptr) {
      *target = argv[i + 1];
      ++i;
    }
  }
  if (argc > 1)
    run->input_path = argv[argc - 1];
}

// Builds <product>/msg/ptmsg.msg the way the catalog is laid out.
std::string catalog_path_for(const char* product_directory) {
  char directory[kPathBufferSize];
  char path[kPathBufferSize];
  make_path(nullptr, product_directory, kCatalogDirectory, nullptr, nullptr, directory);
  make_path(nullptr, directory, kCatalogName, kCatalogExtension, nullptr, path);
  return path;
}

// Start-up steps from the locale on, the compile, and the catalog's close.
int run_with_toolkit(int argc, char** argv, RunSettings* run) {
  scan_command_line(argc, argv, run);
  init_debug_flags(kDebugVariable);

  char product_directory[kProductDirectorySize];
  if (find_product_directory(kProductKey, product_directory) != 0) {
    std::fprintf(stderr, "Could not find product directory for tabvet.\n");
    return kStatusStartupFailed;
  }
  run->catalog_path = catalog_path_for(product_directory);
  if (open_message_file(run->catalog_path.c_str()) != 0) {
    std::fprintf(stderr, "Could not open message file %s.\n", run->catalog_path.c_str());
    return kStatusStartupFailed;
  }

  int status = kStatusOk;
  set_output_callback(console_output, 0);
  if (set_pass_through(1, nullptr) != 0) {
    std::fprintf(stderr, "Could not set messages to pass through.\n");
    status = kStatusStartupFailed;
  } else if (run->input_path.empty()) {
    print_message(kMsgNoInput, nullptr);
    status = kStatusStartupFailed;
  } else {
    run->temporary = convert_feature_table(&run->input_path);
    status = compile_pen_table(run->input_path.c_str(), run->object_path.c_str(),
                               run->assembly_path.c_str(), run->structure_path.c_str(),
                               kDefaultOpenMode, kSubUnitsPerMaster, kPositionalPerSub);
    if (status == kStatusOk)
      print_message(kMsgCompiled, nullptr);
    if (run->temporary)
      std::remove(run->input_path.c_str());
  }
  close_message_file(run->catalog_path.c_str());
  return status;
}

}  // namespace

int run_tabvet(int argc, char** argv) {
  message_lock_init();
  com_initialize();
  if (init_file_toolkit() != 0)
    return kStatusStartupFailed;

  // Character classes follow the user's locale; numbers are always read and
  // written with a point.
  RunSettings run;
  const char* current = std::setlocale(LC_ALL, nullptr);
  run.saved_locale = current != nullptr ? current : "C";
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

  int status = run_with_toolkit(argc, argv, &run);

  std::setlocale(LC_ALL, run.saved_locale.c_str());
  release_file_toolkit();
  com_uninitialize();
  message_lock_term();
  return status;
}
