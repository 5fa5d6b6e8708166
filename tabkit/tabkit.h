#ifndef TABVET_TABKIT_TABKIT_H_
#define TABVET_TABKIT_TABKIT_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

// tabkit, the companion program of tabvet: one subcommand per task on pen
// tables and compiled tables. The subcommands are the rows of one table of
// data (name, one-line help, usage, function); --help and "help NAME" are
// printed from that table, so a new subcommand is one row and one function.
// Its texts are built in: tabkit needs no product directory or catalog.

// Exit statuses shared by every subcommand.
constexpr int kStatusSuccess = 0;  // the subcommand did what was asked
constexpr int kStatusFailed = 1;   // a check or a test failed
constexpr int kStatusUsage = 2;    // unusable input or usage

struct CodePage;
struct Command;

// What a subcommand is given and what it prints. The command line's words
// are UTF-8 on every platform.
struct CommandRun {
  const Command* command = nullptr;   // the row being run
  std::vector<std::string> operands;  // the words after the name, --codepage taken out
  const CodePage* code_page = nullptr;  // --codepage N, else kDefaultCodePage
  std::string out;                    // what goes to standard output
  std::string err;                    // what goes to standard error
};

// A subcommand: does its work on *run and returns the exit status.
using CommandFunction = int (*)(CommandRun* run);

// One row of the subcommand table.
struct Command {
  const char* name;          // the word that names it on the command line
  const char* help;          // what it does, one line without a full stop
  const char* usage;         // its arguments, as the usage line shows them
  bool reads_text;           // turns table bytes into text: takes --codepage N
  const char* options;       // lines that explain its own options, or ""
  const char* statuses;      // its exit statuses when they say more than the general ones, or ""
  CommandFunction function;  // does it
};

/// Every subcommand, in the order --help lists them.
std::span<const Command> command_table();

/// The subcommand named name (exactly), or nullptr when there is none.
const Command* find_command(std::string_view name);

/// The text of "tabkit --help": usage, subcommands, options and exit
/// statuses; ends with a newline.
std::string help_text();

/// The text of "tabkit help NAME": the usage line, what it does and its
/// options; ends with a newline.
std::string command_help_text(const Command& command);

/// The line of "tabkit --version" without its newline: "tabkit <version>".
std::string version_line();

/// Appends "tabkit NAME: problem" and the subcommand's usage line to
/// run->err and returns kStatusUsage, for a subcommand's bad arguments.
int usage_error(CommandRun* run, std::string_view problem);

/// Whether word is the option name, alone or as "name=VALUE".
bool is_option(std::string_view word, std::string_view name);

/// The value of the option name at run->operands[*i] (is_option holds): the
/// text after "=", or the next word, which *i then moves past. Returns false
/// after a usage error "NAME needs WHAT" (*status set) when there is none, or
/// when it is empty and empty_ok is false.
bool option_value(CommandRun* run, std::string_view name, std::string_view what, bool empty_ok,
                  std::size_t* i, std::string* value, int* status);

/// Takes "--codepage N" or "--codepage=N" out of run->operands and sets
/// run->code_page (the last one given counts). Returns false after a usage
/// error (no number, or a code page tabkit does not know), with *status set.
bool take_code_page_option(CommandRun* run, int* status);

/// Reads the whole file at path (UTF-8) into *bytes, for the subcommands
/// that take a table. Returns false with *problem set ("cannot open it: No
/// such file or directory", "cannot read it") when it cannot be opened or
/// read.
bool read_file(const std::string& path, std::vector<unsigned char>* bytes, std::string* problem);

/// Runs tabkit on its command line (argv[0] is the program): appends what it
/// prints to *out and *err and returns the exit status.
int run_tabkit(int argc, char** argv, std::string* out, std::string* err);

/// run_tabkit writing to the standard streams: the whole of main().
int tabkit_main(int argc, char** argv);

#endif  // TABVET_TABKIT_TABKIT_H_
