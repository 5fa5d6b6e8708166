/*
 * Runs the test subcommand: take_options reads the paths and coverage options, load_table loads or
 * compiles the table, and the cases file is parsed with the table's unit factors and the run's
 * code page. Each case's element is then run and checked, one line is printed per failing case,
 * and the passed and failed counts come last. With --coverage or --coverage-html every run is
 * traced and added into one Coverage, printed as text after the failures or written as an HTML
 * page of the source. Places in messages come from instruction origins when the table was compiled
 * here, and from code addresses otherwise.
 */
#include "tabkit/test_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "frontend/working_units.h"
#include "runtime/compiled_table.h"
#include "tabkit/table_input.h"
#include "runtime/machine.h"
#include "tabkit/cases.h"
#include "codepage/codepage.h"
#include "tabkit/coverage.h"
#include "tabkit/coverage_html.h"
#include "tabkit/element.h"

namespace {

// The options of one test.
struct TestOptions {
  std::string table_path;
  std::string cases_path;
  bool coverage = false;     // --coverage
  std::string html_folder;   // --coverage-html DIR, "" without
};

// Takes the options out of run->operands; false after a usage error, with
// *status set.
bool take_options(CommandRun* run, TestOptions* options, int* status) {
  const std::vector<std::string>& words = run->operands;
  // option_value may move i past the option's value, so the loop never sees it as a path.
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (word == "--coverage") {
      options->coverage = true;
    } else if (is_option(word, "--coverage-html")) {
      if (!option_value(run, "--coverage-html", "a folder", false, &i, &options->html_folder, status))
        return false;
    } else if (word.size() > 1 && word[0] == '-') {
      *status = usage_error(run, "unknown option \"" + std::string(word) + "\"");
      return false;
    } else if (options->table_path.empty()) {
      options->table_path = word;
    } else if (options->cases_path.empty()) {
      options->cases_path = word;
    } else {
      *status = usage_error(run, "expected a table and a cases file, and \"" + std::string(word) + "\" is a third");
      return false;
    }
  }
  // Both paths are required; the message says which one is missing.
  if (options->cases_path.empty()) {
    *status = usage_error(run, options->table_path.empty() ? "expected a table and a cases file"
                                                           : "expected a cases file after the table");
    return false;
  }
  return true;
}

// Where the instruction at index came from: "roads.pt:12",
// "roads.ft:8, feature roads.minor", "roads.ptc, address 30".
std::string place_text(const LoadedTable& table, const std::string& path, std::size_t index) {
  // Falls back to an address for a compiled file, for an index beyond the origins, or for an
  // instruction whose origin has no positive line.
  if (!table.from_source || index >= table.origins.size() || table.origins[index].line <= 0) {
    // An index past the code prints address 0.
    std::size_t address = index < table.table.code.size() ? code_address(table.table, table.table.code[index]) : 0;
    return path + ", address " + std::to_string(address);
  }
  const SourceOrigin& origin = table.origins[index];
  std::string text = path + ":" + std::to_string(origin.line);
  if (!origin.feature.empty())
    text += ", feature " + origin.feature;
  return text;
}

// The line of a failing case: "cases.csv:7: manhole: color is 4
// (roads.pt:12), expected 3; weight is not assigned, expected 2".
std::string failure_text(const CasesFile& cases, const std::vector<CaseMismatch>& mismatches,
                         const LoadedTable& table, const std::string& table_path, const CodePage& page) {
  std::string text;
  for (const CaseMismatch& mismatch : mismatches) {
    if (!text.empty())
      text += "; ";
    // The expectation's column index picks the name of the result shown.
    const CaseColumn& column = cases.columns[mismatch.expected->column];
    text += column.result + " is ";
    if (mismatch.actual == nullptr)
      text += "not assigned";
    else
      text += case_value_text(mismatch.actual->value, page) + " (" +
              place_text(table, table_path, mismatch.actual->index) + ")";
    // An expectation that nothing is assigned is printed as "no assignment".
    text += ", expected " + (mismatch.expected->assigned ? mismatch.expected->text : std::string("no assignment"));
  }
  return text;
}

// A branch outcome never seen: "if never false", "case never chosen".
std::string branch_text(const CoverageBranch& branch) {
  if (branch.kind == kBranchCase)
    return "case never chosen";
  // Called only when one side is zero: taken 0 means the condition was never true.
  return branch.taken == 0 ? "if never true" : "if never false";
}

// "12 of 14 statements run (85.7%)": the share rounded down, so that only
// all of them reads 100%.
std::string share_text(std::int32_t run, std::int32_t total, const char* what) {
  if (total == 0)
    return std::string("no ") + what + " to run";
  char percent[16];
  // For 12 of 14, 1000*12/14 is 857.14, floored to 857, printed 85.7; 1999 of 2000 gives 99.9
  // rather than a rounded 100.0.
  std::snprintf(percent, sizeof percent, "%.1f", std::floor(1000.0 * run / total) / 10.0);
  return std::to_string(run) + " of " + std::to_string(total) + " " + what + " run (" + percent + "%)";
}

// The coverage report of --coverage: a line per statement no case ran and
// per branch outcome never seen, in the order of the table, then the share.
std::string coverage_text(const Coverage& coverage, const std::string& path) {
  struct Entry {
    std::int32_t line;
    std::size_t address;
    std::string text;
  };
  std::vector<Entry> entries;
  // "roads.pt:40", "roads.ptc: address 12".
  auto where = [&](std::int32_t line, std::size_t address) {
    return coverage.by_address ? path + ": address " + std::to_string(address) : path + ":" + std::to_string(line);
  };
  for (const CoverageLine& line : coverage.lines) {
    // Only statement lines that no case ran are reported.
    if (!line.statement || line.count > 0)
      continue;
    std::string text = where(line.line, line.address) + ": ";
    if (line.chooses_feature)
      text += "feature " + line.feature + " never chosen";
    else if (!line.feature.empty())
      text += "never run for feature " + line.feature;
    else
      text += "never run";
    entries.push_back(Entry{line.line, line.address, std::move(text)});
  }
  for (const CoverageBranch& branch : coverage.branches) {
    // A branch that never ran is told by its line; a case chosen every time
    // it was tried is no news.
    if (branch.taken + branch.not_taken == 0)
      continue;
    // What is left is an if seen only one way, or a case that was tried but never chosen.
    if (branch.taken > 0 && (branch.not_taken > 0 || branch.kind == kBranchCase))
      continue;
    std::string text = where(branch.line, branch.address) + ": " + branch_text(branch);
    if (!branch.feature.empty())
      text += " for feature " + branch.feature;
    entries.push_back(Entry{branch.line, branch.address, std::move(text)});
  }
  // Ties on both line and address keep insertion order, so a statement entry comes before a branch
  // entry at the same place.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.line != b.line ? a.line < b.line : a.address < b.address;
  });
  std::string text;
  for (const Entry& entry : entries)
    text += entry.text + "\n";
  std::int32_t statements = 0;
  std::int32_t run = 0;
  count_statements(coverage, &statements, &run);
  return text + share_text(run, statements, coverage.by_address ? "instructions" : "statements") + "\n";
}

}  // namespace

int run_test(CommandRun* run) {
  TestOptions options;
  int status = kStatusSuccess;
  if (!take_options(run, &options, &status))
    return status;
  LoadedTable table;
  if (!load_table(run, options.table_path, &table))
    return kStatusUsage;
  // The HTML page shows the table's bytes as source, which a compiled file cannot give.
  if (!options.html_folder.empty() && !table.from_source) {
    run->err += "tabkit test: " + options.table_path +
                ": --coverage-html shows the table's source, and a compiled file has none: use --coverage\n";
    return kStatusUsage;
  }
  ElementFormat format;
  // Values in the cases are read in the table's own units and code page, so they compare with what
  // the run assigns.
  format.su_per_mu = table.table.su_per_mu;
  format.pu_per_su = table.table.pu_per_su;
  format.code_page = run->code_page;
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!read_file(options.cases_path, &bytes, &problem)) {
    run->err += "tabkit test: " + options.cases_path + ": " + problem + "\n";
    return kStatusUsage;
  }
  CasesFile cases;
  CasesFault fault;
  if (!parse_cases(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format, &cases,
                   &fault)) {
    run->err += "tabkit test: " + cases_fault_text(options.cases_path, fault) + "\n";
    return kStatusUsage;
  }
  bool covering = options.coverage || !options.html_folder.empty();
  Coverage coverage;
  // Only a table compiled here has origins to give; a compiled file gets an empty list.
  if (covering)
    start_coverage(table.table, table.from_source ? table.origins : std::vector<SourceOrigin>{},
                   table.feature_table, &coverage);
  RunLimits limits;
  // Runs are traced only when coverage is wanted, since the trace is used for nothing else.
  limits.trace = covering;
  std::int32_t passed = 0;
  std::int32_t failed = 0;
  for (const TestCase& test : cases.cases) {
    RunResult result;
    run_element(table.table, test.element, limits, &result);
    if (covering)
      add_coverage_run(table.table, result.trace, &coverage);
    std::string failure;
    // A run that fails is reported at the failing instruction and is not checked against the
    // expectations.
    if (result.error.failed) {
      failure = "the run failed at " + place_text(table, options.table_path, result.error.index) + ": " +
                result.error.what;
    } else {
      std::vector<CaseMismatch> mismatches = check_case(cases, test, result);
      if (!mismatches.empty())
        failure = failure_text(cases, mismatches, table, options.table_path, *run->code_page);
    }
    if (failure.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    run->out += options.cases_path + ":" + std::to_string(test.line) + ": " + test.name + ": " + failure + "\n";
  }
  // The two coverage outputs are independent: either, both or neither may be given.
  if (options.coverage)
    run->out += coverage_text(coverage, options.table_path);
  if (!options.html_folder.empty()) {
    std::string_view source(reinterpret_cast<const char*>(table.bytes.data()), table.bytes.size());
    CoveragePage page = coverage_page(coverage, options.table_path, source, *run->code_page);
    if (!write_coverage_html(options.html_folder, page, &problem)) {
      run->err += "tabkit test: " + problem + "\n";
      return kStatusUsage;
    }
  }
  run->out += std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n";
  // Coverage gaps never change the status: only a failing case gives kStatusFailed.
  return failed > 0 ? kStatusFailed : kStatusSuccess;
}
