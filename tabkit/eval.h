#ifndef TABVET_TABKIT_EVAL_H_
#define TABVET_TABKIT_EVAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/machine.h"
#include "tabkit/table_input.h"
#include "tabkit/tabkit.h"

// "tabkit eval": runs a table on elements written as text and prints what it
// assigned. The table is a compiled file (recognised by its first record) or
// a pen table or feature table, compiled in memory so that results can name
// the source line (and feature) of each assignment. docs/evaluation.md shows
// the output and the statuses.

struct CodePage;

// Output forms.
enum EvalFormat { kEvalText, kEvalJson };

// One element's run, as the output shows it.
struct EvalRun {
  std::int32_t number = 0;  // 1-based, in the order of the command line
  bool traced = false;      // the output shows result.trace
  RunResult result;
};

/// A value as the text output shows it: an int or a wu as its number, a
/// real in its shortest exact form with a point (2.0), a string decoded
/// from page in single quotes with control bytes, quotes and backslashes as
/// octal escapes, a series as (1.0, 2.5).
std::string value_text(const Value& value, const CodePage& page);

/// The text lines of one run: "element N", then a line per assigned
/// property ("  weight int 3 line 4"), "  stopped", the error and the
/// trace, each with its newline.
std::string eval_text(const LoadedTable& table, const EvalRun& run, const CodePage& page);

/// The JSON line of one run, with its newline.
std::string eval_json(const LoadedTable& table, const EvalRun& run, const CodePage& page);

/// "tabkit eval TABLE [-e TEXT ...] [--elements FILE.csv] [--format text|json]
/// [--trace]": status 0 when every run ended at a halt, 1 when a run ended in
/// an error (the others still run and print), 2 for unusable input or usage.
int run_eval(CommandRun* run);

#endif  // TABVET_TABKIT_EVAL_H_
