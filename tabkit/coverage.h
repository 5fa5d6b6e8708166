#ifndef TABVET_TABKIT_COVERAGE_H_
#define TABVET_TABKIT_COVERAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/memory_compile.h"
#include "runtime/compiled_table.h"

// Coverage of a table by the runs of "tabkit test": how often each line ran
// and which way each branch went, counted from the traces of the runs
// (RunResult::trace) and the origin of every instruction. Plain data, for
// the text report and the HTML page.
//
// What is counted where:
// - A table compiled from source is counted by its lines: a pen table's
//   line, or a feature table's line together with the feature it was
//   written for (a line a child feature inherits runs under the child's
//   name as well as under its own). A line is listed when it owns at least
//   one instruction; the final halt and end marker own none.
// - A line is a statement when it owns an instruction other than a jmp or
//   a pop: the endif that ends a then-part and the endswitch that ends the
//   cases own only those, and are listed but not counted in the share.
// - A compiled file has no lines: it is counted by instruction, each named
//   by its word address (as "tabkit dis --addresses" prints it); every
//   instruction but the final halt and end marker is a statement.
// - A branch is the jz of an if's condition or of a case label. It went
//   "taken" when the jz fell through (the condition held, the case was
//   chosen) and "not taken" when it jumped. A jz whose target is the next
//   instruction (an if with nothing in its then-part) goes the same way
//   either way and is no branch.

// What a branch is.
enum CoverageBranchKind {
  kBranchIf,    // the condition of an if (of a feature table: a criterion, a valmap or csub test)
  kBranchCase,  // a case label of a switch
};

// A line of source (with its feature), or an instruction of a compiled file.
struct CoverageLine {
  std::int32_t line = 0;        // 1-based source line; 0 for an instruction of a compiled file
  std::string feature{};        // a feature table: the dotted feature the line ran for, "" for
                                // global lines and for pen tables
  std::size_t address = 0;      // word address of the first instruction it owns (compiled file:
                                // of the instruction)
  std::int64_t count = 0;       // times it ran over all runs: a compiled file's instruction, each
                                // time it ran; a line, each time the run came to one of its
                                // instructions from an instruction of another line (or began
                                // there), as the trace of "tabkit eval --trace" lists it
  bool statement = true;        // counts in the share of statements run (see above)
  bool chooses_feature = false; // a feature table: the line holds the stop of its feature (its
                                // name: line), which runs when the feature is chosen
};

// The jz of an if or a case.
struct CoverageBranch {
  CoverageBranchKind kind = kBranchIf;
  std::int32_t line = 0;        // its source line (0 for a compiled file)
  std::string feature{};        // as CoverageLine::feature
  std::size_t address = 0;      // word address of the jz
  std::int64_t taken = 0;       // times it fell through: the condition was true, the case chosen
  std::int64_t not_taken = 0;   // times it jumped: the condition was false, the case not chosen
};

// The coverage of one table.
struct Coverage {
  bool by_address = false;               // a compiled file: lines are instructions
  bool feature_table = false;            // lines are a feature table's (with features)
  std::vector<CoverageLine> lines;       // by line, then by feature in code order; or by address
  std::vector<CoverageBranch> branches;  // in code order
  std::vector<std::int32_t> line_of;     // per instruction of the code: index in lines, -1 for none
  std::vector<std::int32_t> branch_of;   // per instruction of the code: index in branches, -1 for none
};

/// Sets up *coverage for table with every count 0. origins holds one origin
/// per instruction for a table compiled from source (feature_table: a
/// translated feature table's), or is empty for a compiled file.
void start_coverage(const CompiledTable& table, const std::vector<SourceOrigin>& origins, bool feature_table,
                    Coverage* coverage);

/// Adds one run's trace (indices in table.code of the instructions run, in
/// order) to the counts of *coverage, which start_coverage set up for table.
void add_coverage_run(const CompiledTable& table, const std::vector<std::size_t>& trace, Coverage* coverage);

/// start_coverage, then add_coverage_run for every trace.
Coverage compute_coverage(const CompiledTable& table, const std::vector<SourceOrigin>& origins, bool feature_table,
                          const std::vector<std::vector<std::size_t>>& traces);

/// The statements of coverage, and how many of them ran at least once.
void count_statements(const Coverage& coverage, std::int32_t* statements, std::int32_t* run);

#endif  // TABVET_TABKIT_COVERAGE_H_
