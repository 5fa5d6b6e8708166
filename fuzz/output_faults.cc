#include "fuzz/output_faults.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

// The fields of the selector byte (see the header).
constexpr unsigned kPointMask = 0x03;
constexpr unsigned kNthShift = 2;
constexpr unsigned kNthMask = 0x03;
constexpr unsigned kMissingShift = 4;
constexpr int kHighestStatus = 5;  // the error classes run from 0 to 5

static_assert(static_cast<unsigned>(FaultPoint::kCount) == kPointMask + 1,
              "the two point bits pick every fault point and nothing else");
static_assert(kOutputCount <= 3, "bits 4-6 hold one bit per output");

// One output: its file name in the scratch directory and the content it has
// before a run that finds it there. Each old content differs from the others
// and from anything the writers make.
struct OutputRow {
  const char* name;
  const char* old_content;
};

constexpr OutputRow kOutputs[] = {  // ORDER Output
    {"out.str", "the structure listing before the run\n"},
    {"out.asm", "the assembly listing before the run\n"},
    {"out.ptc", "the compiled file before the run\n"},
};
static_assert(std::size(kOutputs) == kOutputCount, "one row per output");

// The output paths, made once.
const std::vector<std::string>& output_paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> made;
    for (const OutputRow& row : kOutputs)
      made.push_back(fuzz_path(row.name));
    return made;
  }();
  return paths;
}

[[noreturn]] void broken(const char* rule) {
  std::fprintf(stderr, "output check failed: %s\n", rule);
  std::abort();
}

void require(bool holds, const char* rule) {
  if (!holds)
    broken(rule);
}

bool listed(const std::vector<std::string>& paths, const std::string& path) {
  for (const std::string& entry : paths) {
    if (entry == path)
      return true;
  }
  return false;
}

// A compile without errors stages each output once (one temporary file, one
// write, one flush) and the commit renames each once, so a fault armed for
// one of the first kOutputCount calls at point is sure to fire.
bool must_fire(const RunSelector& selector, FaultPoint point) {
  return selector.nth != 0 && selector.point == point && selector.nth <= kOutputCount;
}

bool staging_must_fail(const RunSelector& selector) {
  return must_fire(selector, FaultPoint::kWrite) || must_fire(selector, FaultPoint::kFlush) ||
         must_fire(selector, FaultPoint::kTempCreate);
}

// What ft_commit reported: where a rename had to fail it stopped there, and
// otherwise it succeeded; a failure names one of the outputs, why, and the
// distinct outputs it had put in place before.
void check_commit(const RunSelector& selector, const RunOutcome& outcome) {
  const CommitFailure& failure = outcome.failure;
  if (must_fire(selector, FaultPoint::kRename)) {
    require(outcome.commit_result != 0, "a failed rename was reported as success");
    require(failure.replaced.size() == selector.nth - 1,
            "the commit did not stop at the rename that failed");
  } else {
    require(outcome.commit_result == 0, "the commit failed although no rename was made to fail");
  }
  if (outcome.commit_result == 0)
    return;
  require(!failure.reason.empty(), "a failed commit gave no reason");
  require(listed(output_paths(), failure.path) && !listed(failure.replaced, failure.path),
          "a failed commit names no output that kept its old content");
  for (std::size_t i = 0; i < failure.replaced.size(); ++i) {
    require(listed(output_paths(), failure.replaced[i]), "a failed commit lists a stranger as replaced");
    for (std::size_t j = 0; j < i; ++j)
      require(failure.replaced[j] != failure.replaced[i], "a failed commit lists an output twice");
  }
}

// One output after the run: holding new content when it must have changed,
// else exactly as before (the old bytes, or still no file).
void check_output(std::size_t index, bool existed, bool changed) {
  std::string content;
  bool exists = fuzz_read_file(output_paths()[index], &content);
  const char* old_content = kOutputs[index].old_content;
  if (changed) {
    require(exists, "an output that the run put in place is missing");
    require(!existed || content != old_content, "an output that the run put in place kept its old content");
  } else if (existed) {
    require(exists, "a run that did not replace an output removed it");
    require(content == old_content, "a run that did not replace an output changed it");
  } else {
    require(!exists, "a run that did not put an output in place created it");
  }
}

// The scratch directory holds the inputs and the outputs and nothing else:
// no temporary file stayed behind.
void check_scratch(std::initializer_list<const char*> inputs) {
  DIR* directory = opendir(fuzz_scratch_directory().c_str());
  require(directory != nullptr, "the scratch directory cannot be read");
  while (dirent* entry = readdir(directory)) {
    const char* name = entry->d_name;
    bool known = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    for (const char* input : inputs)
      known = known || std::strcmp(name, input) == 0;
    for (const OutputRow& row : kOutputs)
      known = known || std::strcmp(name, row.name) == 0;
    if (!known) {
      std::fprintf(stderr, "left in the scratch directory: %s\n", name);
      broken("a run left a file beside its outputs");
    }
  }
  closedir(directory);
}

}  // namespace

RunSelector decode_selector(std::uint8_t byte) {
  RunSelector selector;
  selector.point = static_cast<FaultPoint>(byte & kPointMask);
  selector.nth = (byte >> kNthShift) & kNthMask;
  for (std::size_t i = 0; i < kOutputCount; ++i)
    selector.existed[i] = ((byte >> (kMissingShift + i)) & 1) == 0;
  return selector;
}

const std::string& output_path(Output output) {
  return output_paths()[static_cast<std::size_t>(output)];
}

void start_run(const RunSelector& selector) {
  for (std::size_t i = 0; i < kOutputCount; ++i) {
    const std::string& path = output_paths()[i];
    if (selector.existed[i]) {
      const char* content = kOutputs[i].old_content;
      fuzz_write_file(path, reinterpret_cast<const std::uint8_t*>(content), std::strlen(content));
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      std::perror(path.c_str());
      std::abort();
    }
  }
  reset_faults();
  if (selector.nth != 0)
    arm_fault(selector.point, selector.nth);
}

RunOutcome finish_run(int status, bool translated) {
  RunOutcome outcome;
  outcome.status = status;
  outcome.translated = translated;
  if (status == 0 && translated) {
    outcome.committed = true;
    outcome.commit_result = ft_commit(&outcome.failure);
  } else if (status == 0) {
    // A cut-short translation compiles for its messages only.
    ft_discard();
  }
  reset_faults();
  if (!outcome.committed) {
    // Nothing may wait now. Were something left, this commit would put it in
    // place, and check_run would find the output changed.
    CommitFailure left;
    require(ft_commit(&left) == 0, "outputs still waited after a run that put none in place");
  }
  return outcome;
}

void check_run(const RunSelector& selector, const RunOutcome& outcome,
               std::initializer_list<const char*> inputs) {
  require(outcome.status >= 0 && outcome.status <= kHighestStatus,
          "the compile returned no error class");
  if (staging_must_fail(selector))
    require(outcome.status != 0, "a failed write of an output was reported as a compile without errors");
  if (outcome.committed)
    check_commit(selector, outcome);
  bool succeeded = outcome.committed && outcome.commit_result == 0;
  for (std::size_t i = 0; i < kOutputCount; ++i) {
    bool replaced = outcome.committed && listed(outcome.failure.replaced, output_paths()[i]);
    check_output(i, selector.existed[i], succeeded || replaced);
  }
  check_scratch(inputs);
}
