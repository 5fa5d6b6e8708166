#include "driver/command_line.h"

#include <cstring>
#include <iterator>

namespace {

// The option words and the field each fills.
struct OptionWord {
  const char* word;
  std::string CommandLine::*path;
};

constexpr OptionWord kOptions[] = {
    {"-o", &CommandLine::object_path},
    {"-a", &CommandLine::assembly_path},
    {"-s", &CommandLine::structure_path},
};

// Words that can only be a mistyped option: the options in capitals, and the
// slash spellings of Windows commands. Any other word before the input is
// passed over, as it always was.
constexpr const char* kMistypedOptions[] = {"-O", "-A", "-S", "/o", "/a", "/s", "/O", "/A", "/S"};

// The words that ask for help or the version, alone on the command line.
constexpr const char* kHelpWords[] = {"--help", "-h", "/?"};
constexpr const char* kVersionWord = "--version";

bool is_one_of(const char* word, const char* const* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(word, words[i]) == 0)
      return true;
  }
  return false;
}

// The field an option word fills, or null for any other word.
std::string* option_target(const char* word, CommandLine* line) {
  for (const OptionWord& option : kOptions) {
    if (std::strcmp(word, option.word) == 0)
      return &(line->*option.path);
  }
  return nullptr;
}

}  // namespace

void scan_command_line(int argc, char** argv, CommandLine* line) {
  *line = CommandLine();
  if (argc == 2 && is_one_of(argv[1], kHelpWords, std::size(kHelpWords))) {
    line->request = Request::kHelp;
    return;
  }
  if (argc == 2 && std::strcmp(argv[1], kVersionWord) == 0) {
    line->request = Request::kVersion;
    return;
  }
  // From the program's own path up to, not including, the last argument.
  for (int i = 0; i < argc - 1; ++i) {
    std::string* target = option_target(argv[i], line);
    if (target != nullptr) {
      *target = argv[i + 1];
      ++i;
    } else if (i > 0 && line->mistyped.empty() &&
               is_one_of(argv[i], kMistypedOptions, std::size(kMistypedOptions))) {
      line->mistyped = argv[i];
    }
  }
  if (argc > 1)
    line->input_path = argv[argc - 1];
  if (!line->mistyped.empty())
    line->request = Request::kMistyped;
}

std::string help_text() {
  return std::string(kUsageLine) +
         "\n"
         "\n"
         "Checks a pen table, or a feature table (which it first translates into a\n"
         "pen table), reports every error by message number and line, and, when the\n"
         "table has none, writes what the options ask for.\n"
         "\n"
         "Options:\n"
         "  -o FILE    write the compiled table to FILE\n"
         "  -a FILE    write the assembly listing to FILE\n"
         "  -s FILE    write the structure listing to FILE\n"
         "  --help     show this help (also -h and /?)\n"
         "  --version  show the version of tabvet\n"
         "The input always comes last. Outputs are written only when the whole\n"
         "table compiled without errors, and then all at once.\n"
         "\n"
         "Exit status:\n"
         "  0  the table compiled without errors\n"
         "  1  start-up failures, refused or unwritable outputs, fatal errors\n"
         "  2  memory ran out\n"
         "  3  lexical or syntax errors\n"
         "  4  semantic errors\n"
         "  5  an internal message the compiler does not know\n"
         "When several errors are found, the status is the class of the last one.\n"
         "\n"
         "Documentation: the README and the docs folder that come with tabvet;\n"
         "docs/messages.md explains every message.\n";
}

std::string version_line() { return std::string("tabvet ") + TABVET_VERSION; }

std::string mistyped_option_text(const std::string& word) {
  return "tabvet: \"" + word + "\" is not an option; the options are -o, -a and -s, in lower case.\n" +
         kUsageLine;
}
