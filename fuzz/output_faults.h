#ifndef TABVET_FUZZ_OUTPUT_FAULTS_H_
#define TABVET_FUZZ_OUTPUT_FAULTS_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "driver/file_toolkit.h"
#include "platform/faults.h"

// What the compile harnesses share about outputs: the selector byte that opens
// each of their inputs, which makes one file operation fail and decides which
// outputs exist before the run, and the checks that what a run leaves on disk
// keeps the promise about outputs: each one is exactly the old file or exactly
// the new one, a failed run creates none, and no temporary file stays.
//
// The selector byte, from the lowest bit:
//   bits 0-1  the operation that fails, in FaultPoint's order: write, flush,
//             rename, temporary-file creation;
//   bits 2-3  which of its calls fails, counted from 1 in the run; 0: none does;
//   bits 4-6  one per output, in Output's order: set when no file lies at that
//             output before the run, clear when one with known content does;
//   bit 7     unused.
// So 0x00 is the plain run: no fault, and every output replaces a file.

// The outputs a harness asks for, in the order the writers make them. ORDER kOutputs
enum class Output { kStructure, kAssembly, kObject, kCount };

constexpr std::size_t kOutputCount = static_cast<std::size_t>(Output::kCount);

// What a selector byte asks of one run.
struct RunSelector {
  FaultPoint point = FaultPoint::kWrite;  // the operation made to fail
  std::uint32_t nth = 0;                  // which of its calls fails, from 1; 0: none
  bool existed[kOutputCount] = {};        // a file lies at the output before the run
};

/// Reads a selector byte as laid out above.
RunSelector decode_selector(std::uint8_t byte);

/// The path of output in the scratch directory.
const std::string& output_path(Output output);

/// Puts each output as the selector asks (a file of known old content, or
/// none) and arms its fault. Aborts when a file cannot be made or removed.
void start_run(const RunSelector& selector);

// What one run did, for check_run.
struct RunOutcome {
  int status = 0;           // the compile's error class, 0..5
  bool translated = true;   // the whole input reached the compile (false: a cut-short translation)
  bool committed = false;   // ft_commit was asked to put the outputs in place
  int commit_result = 0;    // what it returned
  CommitFailure failure;    // why it failed, and what it had replaced
};

/// Ends a run as the driver does: commits the outputs of a complete input
/// that compiled without errors, discards them otherwise; then disarms the
/// faults. Aborts when outputs still wait after a run that did not commit: a
/// compile with errors must have dropped them.
RunOutcome finish_run(int status, bool translated);

/// Checks what the run left: the status is an error class; a fault that must
/// have fired was not reported as success; an output changed exactly when the
/// run succeeded or the commit lists it as replaced, and then holds new
/// content, and otherwise is byte for byte the old file or still absent; and
/// the scratch directory holds the named inputs and the outputs and nothing
/// else. Aborts, naming the broken rule on standard error, at the first that
/// fails.
void check_run(const RunSelector& selector, const RunOutcome& outcome,
               std::initializer_list<const char*> inputs);

#endif  // TABVET_FUZZ_OUTPUT_FAULTS_H_
