// Fuzzes the cases reader of "tabkit test": reads arbitrary bytes as a cases
// file against one small table (a pen table with an if, a switch, strings,
// working units and a series, compiled once), and when they read, runs every
// case, checks it and counts coverage, as the subcommand does.
//
// Reading never crashes and always explains a refusal; a file that reads
// holds cases whose cells name its columns, expected columns name a property
// of the type they check, and checking and coverage stay within the table.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/memory_compile.h"
#include "runtime/compiled_table.h"
#include "runtime/machine.h"
#include "tabkit/cases.h"
#include "codepage/codepage.h"
#include "tabkit/coverage.h"

namespace {

constexpr std::string_view kTable =
    "if (level .eq. 63) then\n"
    "    ignore_element = true\n"
    "    stop\n"
    "endif\n"
    "switch (cellname)\n"
    "case 'MH' ?\n"
    "    color = 3\n"
    "    color = 'red'\n"
    "case 'X' ?\n"
    "    weight = 12 / (level - 5)\n"
    "default ?\n"
    "    style = (1.5, 0.5)\n"
    "endswitch\n"
    "size = width + 1:2:3\n"
    "tag_set = 'roads'\n"
    "tag_name = 'kind'\n"
    "characters = tag_character\n"
    "envr_variable = 'PLOT'\n"
    "if (envr_value .eq. 'draft') then\n"
    "    font = 1\n"
    "endif\n";

// The table, compiled once.
struct FixedTable {
  CompiledTable table;
  MemoryCompile compile;
};

const FixedTable& fixed_table() {
  static const FixedTable* table = [] {
    auto* made = new FixedTable;
    LoadError error;
    if (!compile_in_memory("table.pt", reinterpret_cast<const unsigned char*>(kTable.data()), kTable.size(), 10.0,
                           10.0, &made->compile) ||
        !load_compiled_table(made->compile.object.data(), made->compile.object.size(), &made->table, &error))
      std::abort();
    return made;
  }();
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FixedTable& fixed = fixed_table();
  const CodePage& page = *find_code_page(kDefaultCodePage);
  ElementFormat format;
  format.su_per_mu = fixed.table.su_per_mu;
  format.pu_per_su = fixed.table.pu_per_su;
  format.code_page = &page;
  CasesFile cases;
  CasesFault fault;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!parse_cases(text, format, &cases, &fault)) {
    if (fault.what.empty() || cases_fault_text("cases.csv", fault).empty())
      std::abort();
    return 0;
  }
  for (const CaseColumn& column : cases.columns) {
    if (column.kind == CaseColumn::kExpected &&
        (column.type < 0 || column.type >= kValueTypeCount || column.property < 0))
      std::abort();
  }
  Coverage coverage;
  start_coverage(fixed.table, fixed.compile.instruction_origins, false, &coverage);
  RunLimits limits;
  limits.trace = true;
  limits.max_steps = 10000;
  for (const TestCase& test : cases.cases) {
    if (test.name.empty())
      std::abort();
    for (const CaseExpectation& expected : test.expected) {
      if (expected.column >= cases.columns.size() || cases.columns[expected.column].kind != CaseColumn::kExpected)
        std::abort();
      if (expected.assigned && expected.value.type != cases.columns[expected.column].type)
        std::abort();
    }
    RunResult result;
    run_element(fixed.table, test.element, limits, &result);
    add_coverage_run(fixed.table, result.trace, &coverage);
    for (const CaseMismatch& mismatch : check_case(cases, test, result)) {
      if (mismatch.expected == nullptr)
        std::abort();
      if (mismatch.actual != nullptr && case_value_text(mismatch.actual->value, page).empty())
        std::abort();
    }
  }
  std::int32_t statements = 0;
  std::int32_t run = 0;
  count_statements(coverage, &statements, &run);
  if (run > statements || statements <= 0)
    std::abort();
  return 0;
}
