#ifndef TABVET_TABKIT_WORKERS_H_
#define TABVET_TABKIT_WORKERS_H_

// Checking many files for `tabkit check`, in this process or in worker
// processes: the compiler core keeps one compile per process, so parallel
// checks run in children, tabkit itself started as "tabkit check --worker".
//
// The worker protocol. The parent writes requests to a worker's standard
// input: a batch is its files' paths, each ended by a NUL byte, and one more
// NUL that ends the batch. For each file, in order, the worker writes to its
// standard output one JSON line per diagnostic (diagnostic_json_line's, every
// field of the record), then one outcome line,
// {"outcome":"checked"|"compiled"|"unreadable","feature_table":B,
// "error_class":N,"problem":TEXT}, and flushes after the batch. The end of
// its standard input ends the worker. A worker that ends before the outcome
// of a file it was given has lost that file: the file is reported as lost and
// the rest of its batch goes to another worker.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/diagnostic.h"

// What became of one file.
enum class FileOutcome : std::uint8_t {
  kChecked,     // checked: the diagnostics say what was found
  kCompiled,    // a compiled table: nothing to check
  kUnreadable,  // cannot be opened or read: problem says why
  kLost,        // the worker checking it ended: problem says how
};

// One file's report.
struct FileReport {
  FileOutcome outcome = FileOutcome::kChecked;
  bool feature_table = false;
  std::int32_t error_class = 0;          // the compile's class, 0 without errors
  std::string problem;                   // why it is unreadable or lost
  std::vector<Diagnostic> diagnostics;   // in the order found
};

/// Reads and checks the file at path in this process into *report.
void check_file(const std::string& path, const CheckOptions& options, FileReport* report);

/// A report's worker lines: a JSON line per diagnostic, then the outcome.
std::string encode_report(const FileReport& report);

// Turns a worker's output back into reports, line by line.
struct ReportReader {
  std::string pending;   // bytes of a line not yet ended
  FileReport current;    // the report being filled
  bool broken = false;   // a line was no record: the worker is not trusted further
};

/// Feeds bytes of a worker's output to *reader; appends each report that an
/// outcome line completes to *reports. False once a line is no record.
bool read_reports(ReportReader* reader, std::string_view bytes, std::vector<FileReport>* reports);

// How the worker processes are started.
struct WorkerPool {
  std::string program;                  // tabkit's own path
  std::vector<std::string> arguments;   // "check", "--worker" and its options
  int workers = 2;                      // processes at most
};

// Told of each report as it arrives (one call at a time, in no set order).
using ReportProgress = void (*)(const FileReport& report, void* context);

/// Checks paths in the pool's workers; (*reports)[i] becomes the report of
/// paths[i]. Files are handed out in small batches as workers ask, so one
/// slow file does not leave the other workers idle.
void check_in_workers(const std::vector<std::string>& paths, const WorkerPool& pool,
                      std::vector<FileReport>* reports, ReportProgress progress, void* context);

/// The worker's side: answers batches read from standard input on standard
/// output until its input ends; returns the exit status.
int run_check_worker(const CheckOptions& options);

/// A command line of words as the Windows startup code splits it back into
/// the same words: each quoted when it holds a space, a tab or a quote, or is
/// empty, with backslashes doubled only before a quote.
std::u16string windows_command_line(const std::vector<std::u16string>& words);

#endif  // TABVET_TABKIT_WORKERS_H_
