#include "tabkit/coverage.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Whether the jz at index tests a case label: the code of a case is dup,
// push, eq, jz or dup, range, push, push, jz, and a dup begins nothing else.
bool is_case_jump(const CompiledTable& table, std::size_t index) {
  const std::vector<Instruction>& code = table.code;
  if (index >= 3 && code[index - 3].base == kOpDup && code[index - 1].base == kOpEq)
    return true;
  return index >= 4 && code[index - 4].base == kOpDup && code[index - 3].base == kOpRange;
}

// Whether the instruction at index is a jz that branches: its target is not
// the next instruction.
bool is_branch(const CompiledTable& table, std::size_t index) {
  const Instruction& in = table.code[index];
  return in.base == kOpJumpIfZero && in.target >= 0 && static_cast<std::size_t>(in.target) != index + 1;
}

// Sets up the lines of a compiled file: one per instruction but the final
// halt and end marker.
void start_by_address(const CompiledTable& table, Coverage* coverage) {
  std::size_t last = table.code.size() >= 2 ? table.code.size() - 2 : 0;
  for (std::size_t i = 0; i < last; ++i) {
    CoverageLine line;
    line.address = code_address(table, table.code[i]);
    coverage->line_of[i] = static_cast<std::int32_t>(coverage->lines.size());
    coverage->lines.push_back(std::move(line));
  }
}

// Sets up the lines of a table compiled from source: one per line (and
// feature) that owns an instruction, ordered by line, then by feature in
// the order the code first names them.
void start_by_line(const CompiledTable& table, const std::vector<SourceOrigin>& origins, Coverage* coverage) {
  std::map<std::pair<std::int32_t, std::string>, std::size_t> first_index;  // key -> first instruction
  for (std::size_t i = 0; i < origins.size() && i < table.code.size(); ++i) {
    if (origins[i].line > 0)
      first_index.try_emplace({origins[i].line, origins[i].feature}, i);
  }
  std::vector<std::pair<std::int32_t, std::size_t>> order;  // (line, first instruction)
  for (const auto& [key, index] : first_index)
    order.emplace_back(key.first, index);
  std::sort(order.begin(), order.end());
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> slot;
  for (const auto& [line_number, index] : order) {
    CoverageLine line;
    line.line = line_number;
    line.feature = origins[index].feature;
    line.address = code_address(table, table.code[index]);
    line.statement = false;
    slot[{line.line, line.feature}] = static_cast<std::int32_t>(coverage->lines.size());
    coverage->lines.push_back(std::move(line));
  }
  std::size_t final_halt = table.code.size() >= 2 ? table.code.size() - 2 : 0;
  for (std::size_t i = 0; i < origins.size() && i < table.code.size(); ++i) {
    if (origins[i].line <= 0)
      continue;
    std::int32_t at = slot[{origins[i].line, origins[i].feature}];
    coverage->line_of[i] = at;
    CoverageLine& line = coverage->lines[static_cast<std::size_t>(at)];
    std::int32_t base = table.code[i].base;
    if (base != kOpJump && base != kOpPop)
      line.statement = true;
    if (coverage->feature_table && base == kOpHalt && i != final_halt && !line.feature.empty())
      line.chooses_feature = true;
  }
}

}  // namespace

void start_coverage(const CompiledTable& table, const std::vector<SourceOrigin>& origins, bool feature_table,
                    Coverage* coverage) {
  *coverage = Coverage{};
  coverage->by_address = origins.empty();
  coverage->feature_table = feature_table && !origins.empty();
  coverage->line_of.assign(table.code.size(), -1);
  coverage->branch_of.assign(table.code.size(), -1);
  if (coverage->by_address)
    start_by_address(table, coverage);
  else
    start_by_line(table, origins, coverage);
  for (std::size_t i = 0; i < table.code.size(); ++i) {
    if (!is_branch(table, i))
      continue;
    CoverageBranch branch;
    branch.kind = is_case_jump(table, i) ? kBranchCase : kBranchIf;
    branch.address = code_address(table, table.code[i]);
    if (i < origins.size()) {
      branch.line = origins[i].line;
      branch.feature = origins[i].feature;
    }
    coverage->branch_of[i] = static_cast<std::int32_t>(coverage->branches.size());
    coverage->branches.push_back(std::move(branch));
  }
}

void add_coverage_run(const CompiledTable& table, const std::vector<std::size_t>& trace, Coverage* coverage) {
  std::int32_t last_line = -1;
  for (std::size_t k = 0; k < trace.size(); ++k) {
    std::size_t index = trace[k];
    if (index >= coverage->line_of.size())
      continue;
    std::int32_t at = coverage->line_of[index];
    if (at >= 0 && (coverage->by_address || at != last_line))
      ++coverage->lines[static_cast<std::size_t>(at)].count;
    // As the trace of eval does, an instruction of no line (the final
    // halt) leaves the line before it current.
    if (at >= 0)
      last_line = at;
    std::int32_t branch_at = coverage->branch_of[index];
    if (branch_at < 0 || k + 1 == trace.size())
      continue;
    CoverageBranch& branch = coverage->branches[static_cast<std::size_t>(branch_at)];
    if (trace[k + 1] == index + 1)
      ++branch.taken;
    else if (static_cast<std::int32_t>(trace[k + 1]) == table.code[index].target)
      ++branch.not_taken;
  }
}

Coverage compute_coverage(const CompiledTable& table, const std::vector<SourceOrigin>& origins, bool feature_table,
                          const std::vector<std::vector<std::size_t>>& traces) {
  Coverage coverage;
  start_coverage(table, origins, feature_table, &coverage);
  for (const std::vector<std::size_t>& trace : traces)
    add_coverage_run(table, trace, &coverage);
  return coverage;
}

void count_statements(const Coverage& coverage, std::int32_t* statements, std::int32_t* run) {
  *statements = 0;
  *run = 0;
  for (const CoverageLine& line : coverage.lines) {
    if (!line.statement)
      continue;
    ++*statements;
    if (line.count > 0)
      ++*run;
  }
}
