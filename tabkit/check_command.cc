#include "tabkit/check_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#include "check/writers.h"
#include "codepage/codepage.h"
#include "tabkit/file_walk.h"
#include "tabkit/worker_process.h"
#include "tabkit/workers.h"

namespace {

// The forms of output, in the order of kFormatNames.
enum class Format { kText, kJson, kSarif };

// The names --format takes, by Format.
constexpr std::string_view kFormatNames[] = {"text", "json", "sarif"};

// The hidden option a worker is started with.
constexpr std::string_view kWorkerOption = "--worker";

// Time before the progress line is first drawn, and between two drawings.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// The options of check.
struct CheckCommandOptions {
  Format format = Format::kText;
  int jobs = 0;  // 0: the number of processors
  bool worker = false;
  WarningSwitches warnings;
  std::vector<std::string> paths;
};

// The progress line on a terminal: "checked 120 of 10000 files, 3 errors".
struct Progress {
  bool shown = false;  // stderr is a terminal
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t errors = 0;
  std::size_t width = 0;  // characters of the line last drawn, 0: none drawn
  std::chrono::steady_clock::time_point last;
};

// "1 error", "2 errors".
std::string count_of(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// Errors a report counts: its error diagnostics, or one when it could not be
// checked or the compile failed without saying where.
std::size_t error_count(const FileReport& report) {
  std::size_t errors = 0;
  for (const Diagnostic& diagnostic : report.diagnostics)
    errors += diagnostic.severity == Severity::Error;
  if (report.outcome == FileOutcome::kUnreadable || report.outcome == FileOutcome::kLost ||
      (errors == 0 && report.error_class != 0))
    return std::max<std::size_t>(errors, 1);
  return errors;
}

// Draws the progress line again over the last one.
void draw_progress(Progress* progress) {
  std::string line = "checked " + std::to_string(progress->done) + " of " + count_of(progress->total, "file") +
                     ", " + count_of(progress->errors, "error");
  std::string text = "\r" + line;
  if (line.size() < progress->width)
    text.append(progress->width - line.size(), ' ');
  progress->width = std::max(progress->width, line.size());
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Counts a report and redraws the line now and then.
void count_report(const FileReport& report, void* context) {
  Progress* progress = static_cast<Progress*>(context);
  ++progress->done;
  progress->errors += error_count(report);
  if (!progress->shown)
    return;
  auto now = std::chrono::steady_clock::now();
  if (now - progress->last < kProgressEvery)
    return;
  progress->last = now;
  draw_progress(progress);
}

// Erases the progress line, so that what follows starts on a clean line.
void erase_progress(Progress* progress) {
  if (progress->width == 0)
    return;
  std::string text = "\r" + std::string(progress->width, ' ') + "\r";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The number of a -j value; false when it is no whole number from 1.
bool parse_jobs(std::string_view text, int* jobs) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  *jobs = std::stoi(std::string(text));
  return *jobs >= 1;
}

// Takes the options out of run->operands; false after a usage error, with
// *status set.
bool take_options(CommandRun* run, CheckCommandOptions* options, int* status) {
  const std::vector<std::string>& words = run->operands;
  bool options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (options_end || word == "-" || !word.starts_with('-')) {
      options->paths.push_back(words[i]);
    } else if (word == "--") {
      options_end = true;
    } else if (word == kWorkerOption) {
      options->worker = true;
    } else if (is_option(word, "--format")) {
      std::string value;
      if (!option_value(run, "--format", "text, json or sarif", false, &i, &value, status))
        return false;
      auto found = std::find(std::begin(kFormatNames), std::end(kFormatNames), value);
      if (found == std::end(kFormatNames)) {
        *status = usage_error(run, "unknown format \"" + value + "\"; known: text, json, sarif");
        return false;
      }
      options->format = static_cast<Format>(found - std::begin(kFormatNames));
    } else if (word.starts_with("-W")) {
      // "-W name" is "-Wname".
      std::string switch_word(word);
      if (word == "-W") {
        if (i + 1 >= words.size()) {
          *status = usage_error(run, "-W needs the name of a warning");
          return false;
        }
        switch_word += words[++i];
      }
      std::string problem;
      if (!apply_warning_switch(switch_word, &options->warnings, &problem)) {
        *status = usage_error(run, problem);
        return false;
      }
    } else if (word.starts_with("-j") || is_option(word, "--jobs")) {
      std::string value;
      if (word.size() > 2 && word[1] == 'j' && word[2] != '=') {
        value = std::string(word.substr(2));
      } else if (!option_value(run, word.starts_with("-j") ? "-j" : "--jobs", "a number of processes", false,
                               &i, &value, status)) {
        return false;
      }
      if (!parse_jobs(value, &options->jobs)) {
        *status = usage_error(run, "-j needs a number of processes from 1, not \"" + value + "\"");
        return false;
      }
    } else {
      *status = usage_error(run, "unknown option \"" + std::string(word) + "\"");
      return false;
    }
  }
  if (options->paths.empty() && !options->worker) {
    *status = usage_error(run, "expected a file or folder to check");
    return false;
  }
  return true;
}

// The processes to check with: -j N, else one per processor.
int job_count(const CheckCommandOptions& options) {
  if (options.jobs > 0)
    return options.jobs;
  unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(processors);
}

// Checks paths into *reports: in this process with one job (or when tabkit
// cannot name its own program), else in workers.
void check_all(CommandRun* run, const std::vector<std::string>& paths, int jobs, const WarningSwitches& warnings,
               Progress* progress, std::vector<FileReport>* reports) {
  CheckOptions options;
  options.code_page = run->code_page;
  options.warnings = warnings;
  std::string program = jobs > 1 && paths.size() > 1 ? own_program_path() : std::string();
  if (program.empty()) {
    reports->assign(paths.size(), FileReport());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      check_file(paths[i], options, &(*reports)[i]);
      count_report((*reports)[i], progress);
    }
    return;
  }
  WorkerPool pool;
  pool.program = program;
  pool.arguments = {"check", std::string(kWorkerOption), "--codepage", std::to_string(run->code_page->number)};
  // The workers report the same warnings.
  for (std::string& word : warning_switch_words(warnings))
    pool.arguments.push_back(std::move(word));
  pool.workers = jobs;
  check_in_workers(paths, pool, reports, count_report, progress);
}

// The files to check: the walk's, each path once, in byte order of paths.
std::vector<WalkedFile> sorted_files(std::vector<WalkedFile> files) {
  std::sort(files.begin(), files.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.path < b.path; });
  std::vector<WalkedFile> unique;
  for (WalkedFile& file : files) {
    if (!unique.empty() && unique.back().path == file.path)
      unique.back().named = unique.back().named || file.named;
    else
      unique.push_back(std::move(file));
  }
  return unique;
}

// Gives a diagnostic of the file checked under path, and its places in that
// file, the name exactly as given (the check call names every place after
// its input).
void restore_path(const std::string& path, Diagnostic* diagnostic) {
  const std::string checked_as = diagnostic->path;
  diagnostic->path = path;
  for (RelatedLocation& related : diagnostic->related)
    if (related.path == checked_as)
      related.path = path;
}

// The source bytes a text diagnostic shows its line from: the file, read
// again, when carets are drawn; none otherwise.
std::string caret_source(const std::string& path, bool caret) {
  if (!caret)
    return std::string();
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!read_file(path, &bytes, &problem))
    return std::string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int run_check(CommandRun* run) {
  CheckCommandOptions options;
  int status = kStatusSuccess;
  if (!take_options(run, &options, &status))
    return status;
  if (options.worker) {
    CheckOptions check_options;
    check_options.code_page = run->code_page;
    check_options.warnings = options.warnings;
    return run_check_worker(check_options);
  }
  const std::string who = "tabkit check: ";
  Walk walk;
  walk_paths(options.paths, &walk);
  for (const std::string& problem : walk.problems) {
    run->err += who + problem + "\n";
    status = kStatusUsage;
  }
  std::vector<WalkedFile> files = sorted_files(std::move(walk.files));
  std::vector<std::string> paths;
  for (const WalkedFile& file : files)
    paths.push_back(file.path);

  Progress progress;
  progress.shown = stream_is_terminal(2);
  progress.total = paths.size();
  progress.last = std::chrono::steady_clock::now();  // a short run draws no line
  std::vector<FileReport> reports;
  check_all(run, paths, job_count(options), options.warnings, &progress, &reports);
  erase_progress(&progress);

  const bool caret = options.format == Format::kText && stream_is_terminal(1);
  std::vector<Diagnostic> all;
  std::size_t errors = 0, warnings = 0, checked = 0;
  bool failed = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    FileReport& report = reports[i];
    switch (report.outcome) {
      case FileOutcome::kUnreadable:
      case FileOutcome::kLost:
        run->err += who + path + ": " + report.problem + "\n";
        status = kStatusUsage;
        break;
      case FileOutcome::kCompiled:
        // A compiled table found in a folder is left out without a word.
        if (files[i].named) {
          run->err += who + path + " is a compiled table; check reads the source of a pen or feature table\n";
          status = kStatusUsage;
        }
        continue;
      case FileOutcome::kChecked:
        ++checked;
        break;
    }
    std::string source = caret && !report.diagnostics.empty() ? caret_source(path, caret) : std::string();
    std::size_t file_errors = error_count(report);
    failed = failed || file_errors > 0;
    for (Diagnostic& diagnostic : report.diagnostics) {
      // A worker's records come back as JSON, which holds a name that is no
      // UTF-8 only in part: every place of this file takes its name as given.
      restore_path(path, &diagnostic);
      warnings += diagnostic.severity == Severity::Warning;
      errors += diagnostic.severity == Severity::Error;
      if (options.format == Format::kText)
        run->out += diagnostic_text(diagnostic, diagnostic.path == path ? source : std::string_view(),
                                    *run->code_page, caret);
      else if (options.format == Format::kJson)
        run->out += diagnostic_json_line(diagnostic);
      all.push_back(std::move(diagnostic));
    }
  }
  if (options.format == Format::kSarif)
    run->out += sarif_log(all, TABKIT_VERSION, *run->code_page);
  // A summary of a run that found something, apart from the output that tools read.
  if (options.format == Format::kText && (errors > 0 || warnings > 0)) {
    std::string found = errors > 0 ? count_of(errors, "error") : "";
    if (warnings > 0)
      found += (found.empty() ? "" : ", ") + count_of(warnings, "warning");
    run->err += who + found + " (" + count_of(checked, "file") + " checked)\n";
  }
  if (status == kStatusSuccess && failed)
    status = kStatusFailed;
  return status;
}
