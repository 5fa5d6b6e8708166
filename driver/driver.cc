#include "driver/driver.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "driver/command_line.h"
#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "driver/feature_input.h"
#include "driver/file_toolkit.h"
#include "host/environment.h"
#include "host/product_directory.h"
#include "messages/messages.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/outputs.h"

namespace {

// Exit statuses besides the error classes 2..5 of a compile.
constexpr int kStatusOk = 0;
constexpr int kStatusStartupFailed = 1;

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

// Answers --help, --version and a mistyped option word, which need neither
// the product directory nor the catalog. Returns true, with the status in
// *status, when the run ends here.
bool answered_without_compiling(const CommandLine& line, int* status) {
  switch (line.request) {
    case Request::kHelp:
      std::fputs(help_text().c_str(), stdout);
      *status = kStatusOk;
      return true;
    case Request::kVersion:
      std::printf("%s\n", version_line().c_str());
      *status = kStatusOk;
      return true;
    case Request::kMistyped:
      std::fprintf(stderr, "%s\n", mistyped_option_text(line.mistyped).c_str());
      *status = kStatusStartupFailed;
      return true;
    case Request::kRun:
      break;
  }
  return false;
}

// Builds <product>/msg/ptmsg.msg the way the catalog is laid out.
std::string catalog_path_for(const char* product_directory) {
  char directory[kPathBufferSize];
  char path[kPathBufferSize];
  make_path(nullptr, product_directory, kCatalogDirectory, nullptr, nullptr, directory);
  make_path(nullptr, directory, kCatalogName, kCatalogExtension, nullptr, path);
  return path;
}

// Prints one line of the driver's own to standard error, naming paths as the
// user typed them.
void print_refusal(const std::string& line) {
  std::fprintf(stderr, "tabvet: %s\n", line.c_str());
}

std::string quoted(const std::string& path) {
  return "\"" + path_for_console(path.c_str()) + "\"";
}

// Refuses a run that would write over its own input, write two outputs to
// one file, follow a link that another user planted in a shared directory, or
// replace a file that another program holds, before anything is compiled:
// such a run could only lose data or fail at the end. Files are told apart by
// identity, never by spelling. Returns true when the run may go on.
bool outputs_are_safe(const RunSettings& run) {
  // In the order the writers run.
  const std::string* outputs[] = {&run.structure_path, &run.assembly_path, &run.object_path};
  for (const std::string* output : outputs) {
    if (output->empty())
      continue;
    if (same_output_file(output->c_str(), run.input_path.c_str())) {
      print_refusal("the output " + quoted(*output) + " is the input file; nothing was written.");
      return false;
    }
    OutputTarget target;
    int checked = check_output_target(output->c_str(), &target);
    if (checked == kTargetInUse) {
      print_refusal("cannot replace " + quoted(*output) +
                    ": in use by another program; no output was changed.");
      return false;
    }
    if (checked == kTargetUnsafeLink) {
      print_refusal("the output " + quoted(*output) +
                    " is a link that another user made in a shared directory; nothing was written.");
      return false;
    }
  }
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      const std::string& first = *outputs[i];
      const std::string& second = *outputs[j];
      if (!first.empty() && !second.empty() && same_output_file(first.c_str(), second.c_str())) {
        print_refusal("the outputs " + quoted(first) + " and " + quoted(second) +
                      " are the same file; nothing was written.");
        return false;
      }
    }
  }
  return true;
}

// Puts the outputs of a compile without errors in place. A failure names the
// output that could not be replaced, why, and those already replaced.
int commit_outputs() {
  CommitFailure failure;
  if (ft_commit(&failure) == 0)
    return kStatusOk;
  std::string line = "cannot replace " + quoted(failure.path) + ": " + failure.reason + "; ";
  if (failure.replaced.empty()) {
    line += "no output was changed.";
  } else {
    line += "already replaced: ";
    for (std::size_t i = 0; i < failure.replaced.size(); ++i)
      line += (i > 0 ? ", " : "") + quoted(failure.replaced[i]);
    line += ".";
  }
  print_refusal(line);
  return kStatusStartupFailed;
}

// Converts a feature table, compiles, and puts the outputs in place only when
// the whole input compiled without errors.
int compile_input(RunSettings* run) {
  // The input is read once, whole: the feature-table test, the loader and
  // the parser all take these bytes, so a pipe works and nothing is read
  // twice.
  SourceText text;
  int read = read_source_text(run->input_path.c_str(), &text);
  FeatureInput input =
      read == kSourceRead ? convert_feature_table(&text, &run->input_path) : FeatureInput::kAsIs;
  run->temporary = input == FeatureInput::kTranslated;
  int status;
  if (input == FeatureInput::kAsIs) {
    status = compile_pen_text(run->input_path.c_str(), &text, read, run->object_path.c_str(),
                              run->assembly_path.c_str(), run->structure_path.c_str(),
                              kDefaultOpenMode, kSubUnitsPerMaster, kPositionalPerSub);
  } else {
    status = compile_pen_table(run->input_path.c_str(), run->object_path.c_str(),
                               run->assembly_path.c_str(), run->structure_path.c_str(),
                               kDefaultOpenMode, kSubUnitsPerMaster, kPositionalPerSub);
  }
  if (status == kStatusOk && input == FeatureInput::kPartial) {
    // The partial table was compiled for its messages only: what it compiles
    // to lacks the features the translation never reached.
    ft_discard();
    print_refusal("the feature table was not translated completely; nothing was written.");
    status = kStatusStartupFailed;
  } else if (status == kStatusOk) {
    status = commit_outputs();
  }
  if (status == kStatusOk)
    print_message(kMsgCompiled, nullptr);
  if (run->temporary) {
    remove_file(run->input_path.c_str());
    untrack_temporary_file(run->input_path.c_str());
  }
  return status;
}

// Start-up steps from the locale on, the compile, and the catalog's close.
int run_with_toolkit(int argc, char** argv, RunSettings* run) {
  CommandLine line;
  scan_command_line(argc, argv, &line);
  int answered = kStatusOk;
  if (answered_without_compiling(line, &answered))
    return answered;
  run->input_path = line.input_path;
  run->object_path = line.object_path;
  run->assembly_path = line.assembly_path;
  run->structure_path = line.structure_path;
  init_debug_flags(kDebugVariable);

  char product_directory[kProductDirectorySize];
  if (find_product_directory(kProductKey, product_directory) != 0) {
    std::fprintf(stderr, "Could not find product directory for tabvet.\n");
    return kStatusStartupFailed;
  }
  run->catalog_path = catalog_path_for(product_directory);
  if (open_message_file(run->catalog_path.c_str()) != 0) {
    std::fprintf(stderr, "Could not open message file %s.\n",
                 path_for_console(run->catalog_path.c_str()).c_str());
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
  } else if (!outputs_are_safe(*run)) {
    status = kStatusStartupFailed;
  } else {
    status = compile_input(run);
  }
  close_message_file(run->catalog_path.c_str());
  return status;
}

}  // namespace

int run_tabvet(int argc, char** argv) {
  // Before anything is written: an interrupt removes the run's temporary files.
  install_interrupt_cleanup();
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
