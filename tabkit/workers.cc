#include "tabkit/workers.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "check/writers.h"
#include "tabkit/tabkit.h"
#include "tabkit/worker_process.h"

namespace {

using Json = nlohmann::ordered_json;

// The names of the outcomes in the worker's lines, by FileOutcome.
constexpr const char* kOutcomeNames[] = {"checked", "compiled", "unreadable", "lost"};

// How an outcome line starts; a diagnostic's line starts otherwise.
constexpr std::string_view kOutcomeStart = "{\"outcome\":";

// Bytes read from a worker or from standard input at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

// Files in one batch at most; fewer near the end of a run.
constexpr std::size_t kLargestBatch = 32;

// A JSON line of value: bytes that are no UTF-8 become U+FFFD rather than
// stopping the worker.
std::string json_line(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Takes one line of a worker's output; false when it is no record.
bool read_line(ReportReader* reader, std::string_view line, std::vector<FileReport>* reports) {
  try {
    if (!line.starts_with(kOutcomeStart)) {
      Diagnostic diagnostic;
      if (!diagnostic_from_json(line, &diagnostic))
        return false;
      reader->current.diagnostics.push_back(std::move(diagnostic));
      return true;
    }
    Json value = Json::parse(line);
    std::string outcome = value.at("outcome").get<std::string>();
    FileReport& report = reader->current;
    auto found = std::find_if(std::begin(kOutcomeNames), std::end(kOutcomeNames),
                              [&](const char* name) { return outcome == name; });
    if (found == std::end(kOutcomeNames))
      return false;
    report.outcome = static_cast<FileOutcome>(found - std::begin(kOutcomeNames));
    report.feature_table = value.at("feature_table").get<bool>();
    report.error_class = value.at("error_class").get<std::int32_t>();
    report.problem = value.at("problem").get<std::string>();
    reports->push_back(std::move(report));
    reader->current = FileReport();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The state the threads that drive the workers share.
struct PoolRun {
  const std::vector<std::string>* paths = nullptr;
  const WorkerPool* pool = nullptr;
  std::vector<FileReport>* reports = nullptr;
  ReportProgress progress = nullptr;
  void* context = nullptr;
  std::mutex lock;                 // guards what follows and the reports
  std::deque<std::size_t> queue;   // indices of the files not yet handed out
};

// Stores the report of file index and tells the progress function.
void finish(PoolRun* run, std::size_t index, FileReport report) {
  std::lock_guard<std::mutex> held(run->lock);
  (*run->reports)[index] = std::move(report);
  if (run->progress != nullptr)
    run->progress((*run->reports)[index], run->context);
}

// The next batch for one of workers: a share of what is left, so that batches
// shrink towards the end of the run.
std::vector<std::size_t> take_batch(PoolRun* run, int workers) {
  std::lock_guard<std::mutex> held(run->lock);
  std::size_t size = std::clamp<std::size_t>(run->queue.size() / (2 * static_cast<std::size_t>(workers)), 1,
                                             kLargestBatch);
  std::vector<std::size_t> batch;
  while (batch.size() < size && !run->queue.empty()) {
    batch.push_back(run->queue.front());
    run->queue.pop_front();
  }
  return batch;
}

// Puts files back in front of the queue, for another worker.
void give_back(PoolRun* run, const std::vector<std::size_t>& batch, std::size_t from) {
  std::lock_guard<std::mutex> held(run->lock);
  for (std::size_t i = batch.size(); i > from; --i)
    run->queue.push_front(batch[i - 1]);
}

// A report of a file no worker could check.
FileReport lost_report(std::string problem) {
  FileReport report;
  report.outcome = FileOutcome::kLost;
  report.problem = std::move(problem);
  return report;
}

// What a worker's exit status says about how it ended.
std::string worker_end(int status) {
  if (status < 0)
    return "the worker checking it crashed";
  return "the worker checking it ended with status " + std::to_string(status) + " before its result";
}

// One thread: keeps a worker busy with batches until none are left,
// starting it again after it ends early.
void drive_worker(PoolRun* run, int workers) {
  WorkerProcess process;
  bool running = false;
  std::vector<std::size_t> batch;
  std::vector<char> buffer(kReadChunk);
  while (!(batch = take_batch(run, workers)).empty()) {
    if (!running) {
      std::string problem;
      if (!start_worker(run->pool->program, run->pool->arguments, &process, &problem)) {
        for (std::size_t index : batch)
          finish(run, index, lost_report("cannot start a worker (" + run->pool->program + "): " + problem));
        continue;
      }
      running = true;
    }
    std::string request;
    for (std::size_t index : batch) {
      request += (*run->paths)[index];
      request.push_back('\0');
    }
    request.push_back('\0');
    // A worker that no longer reads has ended; what it wrote before is
    // still read.
    write_to_worker(&process, request.data(), request.size());
    std::size_t done = 0;
    ReportReader reader;
    std::vector<FileReport> reports;
    while (done < batch.size()) {
      std::size_t got = read_from_worker(&process, buffer.data(), buffer.size());
      if (got == 0)
        break;
      bool good = read_reports(&reader, std::string_view(buffer.data(), got), &reports);
      for (std::size_t i = 0; i < reports.size() && done < batch.size(); ++i)
        finish(run, batch[done++], std::move(reports[i]));
      reports.clear();
      if (!good)
        break;
    }
    if (done == batch.size())
      continue;
    // The worker ended, or said what no worker says, before the outcome of
    // batch[done]: that file is lost, the rest go to a worker again.
    close_worker_input(&process);
    int status = wait_for_worker(&process);
    running = false;
    finish(run, batch[done], lost_report(worker_end(status)));
    give_back(run, batch, done + 1);
  }
  if (running) {
    close_worker_input(&process);
    wait_for_worker(&process);
  }
}

}  // namespace

void check_file(const std::string& path, const CheckOptions& options, FileReport* report) {
  *report = FileReport();
  std::vector<unsigned char> bytes;
  if (!read_file(path, &bytes, &report->problem)) {
    report->outcome = FileOutcome::kUnreadable;
    return;
  }
  CheckResult result;
  check_table(path, bytes.data(), bytes.size(), options, &result);
  report->outcome = result.compiled_file ? FileOutcome::kCompiled : FileOutcome::kChecked;
  report->feature_table = result.feature_table;
  report->error_class = result.error_class;
  report->diagnostics = std::move(result.diagnostics);
}

std::string encode_report(const FileReport& report) {
  std::string lines;
  for (const Diagnostic& diagnostic : report.diagnostics)
    lines += diagnostic_json_line(diagnostic);
  lines += json_line({{"outcome", kOutcomeNames[static_cast<int>(report.outcome)]},
                      {"feature_table", report.feature_table},
                      {"error_class", report.error_class},
                      {"problem", report.problem}});
  return lines;
}

bool read_reports(ReportReader* reader, std::string_view bytes, std::vector<FileReport>* reports) {
  while (!reader->broken && !bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      reader->pending += bytes;
      break;
    }
    reader->pending += bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (!read_line(reader, reader->pending, reports))
      reader->broken = true;
    reader->pending.clear();
  }
  return !reader->broken;
}

void check_in_workers(const std::vector<std::string>& paths, const WorkerPool& pool,
                      std::vector<FileReport>* reports, ReportProgress progress, void* context) {
  PoolRun run;
  run.paths = &paths;
  run.pool = &pool;
  run.reports = reports;
  run.progress = progress;
  run.context = context;
  reports->assign(paths.size(), FileReport());
  for (std::size_t i = 0; i < paths.size(); ++i)
    run.queue.push_back(i);
  int workers = std::clamp<int>(pool.workers, 1, static_cast<int>(std::max<std::size_t>(paths.size(), 1)));
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i)
    threads.emplace_back(drive_worker, &run, workers);
  for (std::thread& thread : threads)
    thread.join();
}

int run_check_worker(const CheckOptions& options) {
  make_standard_streams_binary();
  std::vector<char> buffer(kReadChunk);
  std::vector<std::string> batch;
  std::string path;
  for (;;) {
    std::size_t got = read_standard_input(buffer.data(), buffer.size());
    if (got == 0)
      return path.empty() && batch.empty() ? kStatusSuccess : kStatusUsage;
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] != '\0') {
        path.push_back(buffer[i]);
      } else if (!path.empty()) {
        batch.push_back(std::move(path));
        path.clear();
      } else {
        // The whole batch is read before any answer is written: the parent
        // reads answers only once its request is written, and neither pipe
        // has to hold more than the other side takes.
        for (const std::string& name : batch) {
          FileReport report;
          check_file(name, options, &report);
          std::string lines = encode_report(report);
          std::fwrite(lines.data(), 1, lines.size(), stdout);
        }
        std::fflush(stdout);
        batch.clear();
      }
    }
  }
}

std::u16string windows_command_line(const std::vector<std::u16string>& words) {
  std::u16string line;
  for (const std::u16string& word : words) {
    if (!line.empty())
      line.push_back(u' ');
    if (!word.empty() && word.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
      line += word;
      continue;
    }
    line.push_back(u'"');
    std::size_t backslashes = 0;
    for (char16_t c : word) {
      if (c == u'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      if (c == u'"')
        backslashes = backslashes * 2 + 1;
      line.append(backslashes, u'\\');
      backslashes = 0;
      line.push_back(c);
    }
    // Before the closing quote too.
    line.append(backslashes * 2, u'\\');
    line.push_back(u'"');
  }
  return line;
}
