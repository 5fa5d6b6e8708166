#ifndef TABVET_TABKIT_CHECK_COMMAND_H_
#define TABVET_TABKIT_CHECK_COMMAND_H_

#include "tabkit/tabkit.h"

// "tabkit check [--format text|json|sarif] [-j N] PATH...": checks pen tables
// and feature tables, the files named and the tables found in the folders
// named, in worker processes, and reports every diagnostic by path in a
// stable order.

// The options of check, as "tabkit help check" lists them (--worker, which
// a worker is started with, stays out of the help).
inline constexpr const char* kCheckOptions =
    "  --format F    text (the default): path:line:column: error: text [CODE],\n"
    "                with the line and a caret under it on a terminal; json: one\n"
    "                JSON object per diagnostic (JSON Lines); sarif: one SARIF\n"
    "                2.1.0 log\n"
    "  -j N          check in N processes at once (also --jobs N); the default\n"
    "                is the number of processors\n"
    "  -W NAME       report the warning NAME (also -WNAME); warnings are off\n"
    "                unless turned on: -Wall turns every one on, -Wno-NAME one\n"
    "                off again, -Werror reports them as errors (status 1)\n"
    "                  octal-escape  a backslash and a digit 0 to 7 in a string\n"
    "                  utf8-source   a table saved as UTF-8\n"
    "  PATH          a file, checked whatever its name, or a folder: the files\n"
    "                below it ending in .pt, .tbl or .ft (any case), leaving out\n"
    "                symbolic links, folders whose names start with a dot and\n"
    "                compiled tables\n";

// The exit statuses of check.
inline constexpr const char* kCheckStatuses =
    "exit status: 0 no file has an error (warnings allowed), 1 a file has an\n"
    "error, 2 a file or folder cannot be read, a compiled table was named, or bad\n"
    "usage (2 wins over 1)\n";

/// Runs "tabkit check" on run->operands.
int run_check(CommandRun* run);

#endif  // TABVET_TABKIT_CHECK_COMMAND_H_
