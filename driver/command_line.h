#ifndef TABVET_DRIVER_COMMAND_LINE_H_
#define TABVET_DRIVER_COMMAND_LINE_H_

#include <string>

// tabvet's command line: any of "-o", "-a" and "-s" each followed by a path,
// and last the input. The last argument is always the input, also when the
// scan has just taken it as an option's value; an option given twice keeps the
// later value; other words before the input are passed over, except the
// spellings that are plainly meant as an option (-O, /o and the like), which
// would otherwise make a run succeed without writing what was asked for.
// "--help", "-h", "/?" and "--version" mean something only as the only
// argument.

// The usage line, as the no-input message of the catalog prints it too.
constexpr const char* kUsageLine = "Usage: tabvet [-o compiled] [-a assembly] [-s structure] input";

// What the command line asks for.
enum class Request {
  kRun,       // check the input and write the outputs
  kHelp,      // print the usage on standard output
  kVersion,   // print the program's version on standard output
  kMistyped,  // refuse: an option word was mistyped
};

// The command line read.
struct CommandLine {
  Request request = Request::kRun;
  std::string input_path;      // the last argument; empty when there is none
  std::string object_path;     // "-o": the compiled file
  std::string assembly_path;   // "-a": the assembly listing
  std::string structure_path;  // "-s": the structure listing
  std::string mistyped;        // the mistyped option word, for kMistyped
};

/// Reads argv (argv[0] is the program) into *line.
void scan_command_line(int argc, char** argv, CommandLine* line);

/// The text printed for --help: the usage line, the options, the exit
/// statuses and where the documentation is; ends with a newline.
std::string help_text();

/// The line printed for --version, without its newline: "tabvet <version>".
std::string version_line();

/// The two lines printed for a mistyped option, without the final newline.
std::string mistyped_option_text(const std::string& word);

#endif  // TABVET_DRIVER_COMMAND_LINE_H_
