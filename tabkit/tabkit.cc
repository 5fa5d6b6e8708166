/*
 * Parses the tabkit command line and runs one subcommand from kCommands. run_tabkit handles
 * --help, -h and --version itself. Otherwise it builds a CommandRun with the default code page,
 * strips --codepage for subcommands with reads_text, and calls the subcommand's function.
 * Subcommands only append to run.out and run.err; tabkit_main writes both at the end, standard
 * output first. The general and per-subcommand help are assembled from kCommands, and
 * option_value, is_option, usage_error and read_file are shared helpers the subcommands call.
 */
#include "tabkit/tabkit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "platform/files.h"
#include "codepage/codepage.h"
#include "tabkit/check_command.h"
#include "tabkit/dis.h"
#include "tabkit/eval.h"
#include "tabkit/test_command.h"
#include "tabkit/translate.h"

namespace {

// Bytes read from a file at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

// Declared ahead because kCommands names run_help before its definition.
int run_help(CommandRun* run);

// The options of dis, as "tabkit help dis" lists them.
constexpr const char* kDisOptions =
    "  --addresses   start each instruction's line with its address in words,\n"
    "                as jumps and the traces of eval name it\n";

// The options of eval, as "tabkit help eval" lists them.
constexpr const char* kEvalOptions =
    "  -e TEXT       one element as NAME=VALUE words: -e \"level=23 cellname=MH\".\n"
    "                NAME is a variable, tag:SET:NAME or env:NAME; VALUE is written\n"
    "                as in a pen table, its text in UTF-8 (put in the code page)\n"
    "  --elements FILE\n"
    "                a CSV file: a header row of names, then one element per row.\n"
    "                Without -e or --elements the table runs on one empty element\n"
    "  --format F    text (the default) or json: one JSON object per element\n"
    "  --trace       also list the lines run (for a compiled file, the addresses)\n";

// The exit statuses of eval.
constexpr const char* kEvalStatuses =
    "exit status: 0 every run ended at a halt or stop, 1 a run ended in an error\n"
    "(division by zero...; every element still runs), 2 unusable input or usage\n";

// The options of test, as "tabkit help test" lists them.
constexpr const char* kTestOptions =
    "  --coverage    also list each statement no case ran (for a compiled file,\n"
    "                each instruction by address), each if never true or never\n"
    "                false and each case never chosen, and the share of\n"
    "                statements run\n"
    "  --coverage-html DIR\n"
    "                write that coverage as a page, DIR/index.html (needs the\n"
    "                table's source)\n";

// The exit statuses of test.
constexpr const char* kTestStatuses =
    "exit status: 0 every case passed, 1 a case failed, 2 the table or the cases\n"
    "file cannot be used (the message names the cell), or bad usage\n";

// The options of translate, as "tabkit help translate" lists them.
constexpr const char* kTranslateOptions =
    "  -o FILE       write the pen table to FILE (also --output FILE), replacing\n"
    "                it only once the whole translation is there; without -o it\n"
    "                goes to standard output. Its bytes are those of the pen table\n"
    "                tabvet compiles for the feature table, in the table's code page\n";

// The exit statuses of translate.
constexpr const char* kTranslateStatuses =
    "exit status: 0 the pen table was written, 2 the input is not a feature table,\n"
    "does not load or was not translated completely (its messages name the lines;\n"
    "nothing is written), the output cannot be written, or bad usage\n";

// The subcommands, in the order --help lists them.
constexpr Command kCommands[] = {
    {"check", "check pen tables and feature tables and report every diagnostic",
     "[--format text|json|sarif] [-j N] [-W NAME] [-Werror] [--codepage N] PATH...", true, kCheckOptions, kCheckStatuses, run_check},
    {"dis", "print the records and the code of a compiled table", "[--codepage N] [--addresses] FILE", true,
     kDisOptions, "", run_dis},
    {"eval", "run a table on elements and show what it assigns",
     "[-e TEXT ...] [--elements FILE.csv] [--format text|json] [--trace] [--codepage N] TABLE", true,
     kEvalOptions, kEvalStatuses, run_eval},
    {"test", "run a table on a file of cases and check what it assigns",
     "[--coverage] [--coverage-html DIR] [--codepage N] TABLE CASES.csv", true, kTestOptions, kTestStatuses,
     run_test},
    {"translate", "write the pen table a feature table becomes", "TABLE.ft [-o FILE.pt]", false,
     kTranslateOptions, kTranslateStatuses, run_translate},
    {"help", "show how a subcommand is used", "[SUBCOMMAND]", false, "", "", run_help},
};

// The option that names the code page of a table's text.
constexpr std::string_view kCodePageOption = "--codepage";

// "tabkit help": the whole help; "tabkit help NAME": that subcommand's.
int run_help(CommandRun* run) {
  if (run->operands.empty()) {
    run->out += help_text();
    return kStatusSuccess;
  }
  // More than one operand is a usage error; none prints the full help.
  if (run->operands.size() > 1)
    return usage_error(run, "expected at most one subcommand");
  const Command* command = find_command(run->operands[0]);
  if (command == nullptr)
    return usage_error(run, "no subcommand is called \"" + run->operands[0] + "\"");
  run->out += command_help_text(*command);
  return kStatusSuccess;
}

// The lines that explain --codepage, indented as the option lists are.
std::string code_page_help() {
  // The default page number and the list of known pages come from the code page module, so the
  // help follows them.
  return "  --codepage N  read a table's text in Windows code page N, " +
         std::to_string(kDefaultCodePage) + " unless\n" +
         "                given, and print it as UTF-8. Known code pages:\n" +
         "                " + code_page_list() + "\n";
}

// The names of the subcommands that take --codepage: "dis, eval".
std::string text_readers() {
  // Lists, in kCommands order, each subcommand with reads_text; with this table that is check,
  // dis, eval and test.
  std::string names;
  for (const Command& command : kCommands) {
    if (!command.reads_text)
      continue;
    if (!names.empty())
      names += ", ";
    names += command.name;
  }
  return names;
}

// The usage line of a subcommand, with its newline.
std::string usage_line(const Command& command) {
  std::string line = std::string("usage: tabkit ") + command.name;
  // An empty usage string leaves just "usage: tabkit NAME".
  if (*command.usage != '\0')
    line += std::string(" ") + command.usage;
  return line + "\n";
}

// The general usage, printed after a mistake before any subcommand.
std::string general_usage() {
  return "usage: tabkit SUBCOMMAND [ARGUMENTS]   (tabkit --help lists the subcommands)\n";
}

}  // namespace

// Removes every "--codepage N" and "--codepage=N" from the operands, wherever they stand; the last
// valid one wins. For example, ["--codepage", "1251", "t.ptc"] leaves ["t.ptc"] with page 1251. On
// an error, status is set and operands are left as they were.
bool take_code_page_option(CommandRun* run, int* status) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < run->operands.size(); ++i) {
    std::string_view word = run->operands[i];
    if (!word.starts_with(kCodePageOption)) {
      rest.push_back(run->operands[i]);
      continue;
    }
    std::string_view value;
    if (word == kCodePageOption) {
      if (i + 1 == run->operands.size()) {
        *status = usage_error(run, "--codepage needs a code page number");
        return false;
      }
      // The next word is taken as the value even if it looks like an option.
      value = run->operands[++i];
    } else if (word[kCodePageOption.size()] == '=') {
      value = word.substr(kCodePageOption.size() + 1);
    } else {
      rest.push_back(run->operands[i]);
      continue;
    }
    run->code_page = parse_code_page(value);
    if (run->code_page == nullptr) {
      *status = usage_error(run, "unknown code page \"" + std::string(value) +
                                     "\"; known: " + code_page_list());
      return false;
    }
  }
  run->operands = std::move(rest);
  return true;
}

std::span<const Command> command_table() { return kCommands; }

// "--format" and "--format=json" match "--format"; "--formats" does not.
bool is_option(std::string_view word, std::string_view name) {
  return word.starts_with(name) && (word.size() == name.size() || word[name.size()] == '=');
}

// Expects words[*i] to have matched name through is_option. The value is either the text after '='
// or the next word, and in that case *i moves past it so the caller skips it.
bool option_value(CommandRun* run, std::string_view name, std::string_view what, bool empty_ok,
                  std::size_t* i, std::string* value, int* status) {
  const std::vector<std::string>& words = run->operands;
  std::string_view word = words[*i];
  bool present = true;
  // A longer word has '=' at name.size(), which is skipped: "--format=json" gives "json".
  if (word.size() > name.size()) {
    *value = std::string(word.substr(name.size() + 1));
  } else if (*i + 1 < words.size()) {
    *value = words[++*i];
  } else {
    present = false;
  }
  // When empty_ok is false, "--elements=" or an empty next word gives the same error as a missing
  // value, for example "-e needs a value".
  if (present && (empty_ok || !value->empty()))
    return true;
  *status = usage_error(run, std::string(name) + " needs " + std::string(what));
  return false;
}

// Replaces *bytes with the whole file. On failure, *problem holds "cannot open it: " plus the
// errno text, or "cannot read it".
bool read_file(const std::string& path, std::vector<unsigned char>* bytes, std::string* problem) {
  std::FILE* file = open_file(path.c_str(), "rb");
  if (file == nullptr) {
    *problem = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  std::size_t got = 0;
  // Grows by 64 KiB per read and stops after a short read. A file whose size is an exact multiple
  // of the chunk takes one more read that returns 0.
  do {
    bytes->resize(got + kReadChunk);
    std::size_t read = std::fread(bytes->data() + got, 1, kReadChunk, file);
    got += read;
  } while (got == bytes->size());
  bytes->resize(got);
  // ferror tells a read error from a normal end of file; the bytes read so far are kept either
  // way.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    *problem = "cannot read it";
  return !failed;
}

// Linear search by exact name; an unknown name gives nullptr.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name)
      return &command;
  }
  return nullptr;
}

std::string help_text() {
  // width is the longest name, 9 for "translate". Each name is padded to width + 2, so "check"
  // gets 6 spaces and the descriptions line up.
  std::size_t width = 0;
  for (const Command& command : kCommands)
    width = std::max(width, std::string_view(command.name).size());
  std::string text =
      "usage: tabkit SUBCOMMAND [ARGUMENTS]\n"
      "\n"
      "Works on pen tables and on the compiled tables that tabvet writes.\n"
      "\n"
      "subcommands:\n";
  for (const Command& command : kCommands) {
    text += "  " + std::string(command.name);
    text += std::string(width + 2 - std::string_view(command.name).size(), ' ');
    text += std::string(command.help) + "\n";
  }
  text +=
      "\n"
      "options:\n"
      "  --help        show this help (also -h)\n"
      "  --version     show the version of tabkit\n";
  // The code page section appears only when some subcommand reads text.
  if (!text_readers().empty()) {
    text += "\noptions of the subcommands that print a table's text (" + text_readers() + "):\n";
    text += code_page_help();
  }
  text +=
      "\n"
      "exit status: 0 success, 1 a check or test failed, 2 unusable input or usage\n"
      "\"tabkit help SUBCOMMAND\" shows how a subcommand is used.\n";
  return text;
}

std::string command_help_text(const Command& command) {
  // The one-line help as a sentence: capital first letter, full stop.
  std::string about = command.help;
  // Assumes a non-empty one-line help and capitalises only an ASCII first letter.
  if (about[0] >= 'a' && about[0] <= 'z')
    about[0] = static_cast<char>(about[0] - 'a' + 'A');
  std::string text = usage_line(command) + "\n" + about + ".\n";
  // An options section appears when the subcommand has options or reads text; in the second case
  // the --codepage lines follow the subcommand's own.
  if (command.reads_text || *command.options != '\0')
    text += "\noptions:\n" + std::string(command.options) + (command.reads_text ? code_page_help() : "");
  if (*command.statuses != '\0')
    text += "\n" + std::string(command.statuses);
  return text;
}

std::string version_line() { return std::string("tabkit ") + TABKIT_VERSION; }

int usage_error(CommandRun* run, std::string_view problem) {
  // Needs run->command to be set, as run_tabkit does before any subcommand runs.
  run->err += "tabkit " + std::string(run->command->name) + ": " + std::string(problem) + "\n";
  run->err += usage_line(*run->command);
  return kStatusUsage;
}

int run_tabkit(int argc, char** argv, std::string* out, std::string* err) {
  if (argc < 2) {
    *err += general_usage();
    return kStatusUsage;
  }
  std::string_view first = argv[1];
  // --help, -h and --version must stand alone; "tabkit --help eval" is a usage error.
  if ((first == "--help" || first == "-h" || first == "--version") && argc > 2) {
    *err += "tabkit: " + std::string(first) + " takes no arguments\n" + general_usage();
    return kStatusUsage;
  }
  if (first == "--help" || first == "-h") {
    *out += help_text();
    return kStatusSuccess;
  }
  if (first == "--version") {
    *out += version_line() + "\n";
    return kStatusSuccess;
  }
  const Command* command = find_command(first);
  if (command == nullptr) {
    *err += "tabkit: unknown subcommand \"" + std::string(first) + "\"\n" + general_usage();
    return kStatusUsage;
  }
  CommandRun run;
  run.command = command;
  // Operands are every word after the subcommand's name.
  run.operands.assign(argv + 2, argv + argc);
  // The default page is set before option parsing, so subcommands without reads_text also have a
  // code page.
  run.code_page = find_code_page(kDefaultCodePage);
  int status = kStatusSuccess;
  // If --codepage fails, status already holds the usage error and the subcommand does not run.
  if (!command->reads_text || take_code_page_option(&run, &status))
    status = command->function(&run);
  *out += run.out;
  *err += run.err;
  return status;
}

int tabkit_main(int argc, char** argv) {
  std::string out;
  std::string err;
  int status;
  // Only std::bad_alloc is caught. It discards any collected output and reports status 2 with one
  // message.
  try {
    status = run_tabkit(argc, argv, &out, &err);
  } catch (const std::bad_alloc&) {
    out.clear();
    err = "tabkit: out of memory\n";
    status = kStatusUsage;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushing standard output before writing standard error keeps results ahead of messages when
  // both go to one terminal.
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
