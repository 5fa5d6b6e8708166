/*
 * Tests compute_coverage and count_statements by compiling small tables in memory, running each
 * with tracing on elements whose level takes given values, and checking what the traces add up to.
 * compile keeps both the loaded table and the compile result, whose instruction_origins let
 * coverage be counted by source line. traces_for_levels yields one trace per value, in the order
 * given, and find_line picks one entry out of the result. A pen table is counted by line, a table
 * given no origins by instruction address, and a feature table by line and feature.
 */
#include "tabkit/coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/language_tables.h"
#include "runtime/machine.h"

namespace {

// A table compiled in memory from source, with its origins.
struct Compiled {
  CompiledTable table;
  // Kept beside the table because the tests pass its instruction_origins and read its
  // feature_table.
  MemoryCompile compile;
};

// Compiles text (a pen table or feature table), which must compile.
Compiled compile(std::string_view text) {
  Compiled out;
  // EXPECT rather than ASSERT, since a fatal gtest assertion cannot sit in a function that returns
  // a value; on failure the test records it and goes on with what was produced.
  EXPECT_TRUE(compile_in_memory("table", reinterpret_cast<const unsigned char*>(text.data()), text.size(), 10.0,
                                10.0, &out.compile))
      << text;
  LoadError error;
  // The table is loaded from the object bytes the compile just wrote.
  EXPECT_TRUE(load_compiled_table(out.compile.object.data(), out.compile.object.size(), &out.table, &error));
  return out;
}

// The traces of runs of table on elements that give level the values given.
std::vector<std::vector<std::size_t>> traces_for_levels(const CompiledTable& table,
                                                        const std::vector<std::int32_t>& levels) {
  std::vector<std::vector<std::size_t>> traces;
  std::int32_t level = find_variable("level");
  for (std::int32_t value : levels) {
    // A fresh element per value, so each run sees level and nothing else.
    Element element;
    element.properties.push_back(ElementProperty{var_read_id(level), int_value(value)});
    RunLimits limits;
    // The trace is what compute_coverage counts from; each run's trace becomes one entry of the
    // result.
    limits.trace = true;
    RunResult result;
    run_element(table, element, limits, &result);
    traces.push_back(result.trace);
  }
  return traces;
}

// The line of coverage numbered line (first one with that number).
const CoverageLine* find_line(const Coverage& coverage, std::int32_t line, std::string_view feature = "") {
  for (const CoverageLine& entry : coverage.lines) {
    // The default feature "" matches the entries of a pen table; the first match is returned.
    if (entry.line == line && entry.feature == feature)
      return &entry;
  }
  return nullptr;
}

constexpr std::string_view kPenTable =
    "if (level .eq. 1) then\n"   // 1
    "    weight = 1\n"           // 2
    "else\n"                     // 3
    "    weight = 2\n"           // 4
    "endif\n"                    // 5
    "switch (level)\n"           // 6
    "case 1 ?\n"                 // 7
    "    color = 1\n"            // 8
    "case 2-3 ?\n"               // 9
    "    color = 2\n"            // 10
    "case 9 ?\n"                 // 11
    "    color = 9\n"            // 12
    "endswitch\n";               // 13

TEST(Coverage, CountsLinesAndBranchesOfAPenTable) {
  Compiled compiled = compile(kPenTable);
  Coverage coverage = compute_coverage(compiled.table, compiled.compile.instruction_origins, false,
                                       traces_for_levels(compiled.table, {1, 2, 2}));
  EXPECT_FALSE(coverage.by_address);
  // Line, times run, statement.
  struct Expected {
    std::int32_t line;
    std::int64_t count;
    bool statement;
  };
  const Expected expected[] = {
      {1, 3, true},  {2, 1, true},  {4, 2, true},   {5, 1, false},  {6, 3, true},  {7, 3, true},
      {8, 1, true},  {9, 2, true},  {10, 2, true},  {11, 0, true},  {12, 0, true}, {13, 3, false},
  };
  ASSERT_EQ(coverage.lines.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].line);
    EXPECT_EQ(coverage.lines[i].line, expected[i].line);
    EXPECT_EQ(coverage.lines[i].count, expected[i].count);
    EXPECT_EQ(coverage.lines[i].statement, expected[i].statement);
  }
  struct ExpectedBranch {
    CoverageBranchKind kind;
    std::int32_t line;
    std::int64_t taken;
    std::int64_t not_taken;
  };
  // case 1 is tried three times and chosen once; case 2-3 is tried only by the two level-2 runs
  // and chosen both times; case 9 is never tried, so both its counts are 0.
  const ExpectedBranch branches[] = {
      {kBranchIf, 1, 1, 2},
      {kBranchCase, 7, 1, 2},
      {kBranchCase, 9, 2, 0},
      {kBranchCase, 11, 0, 0},
  };
  ASSERT_EQ(coverage.branches.size(), std::size(branches));
  for (std::size_t i = 0; i < std::size(branches); ++i) {
    SCOPED_TRACE(branches[i].line);
    EXPECT_EQ(coverage.branches[i].kind, branches[i].kind);
    EXPECT_EQ(coverage.branches[i].line, branches[i].line);
    EXPECT_EQ(coverage.branches[i].taken, branches[i].taken);
    EXPECT_EQ(coverage.branches[i].not_taken, branches[i].not_taken);
  }
  std::int32_t statements = 0;
  std::int32_t run = 0;
  count_statements(coverage, &statements, &run);
  EXPECT_EQ(statements, 10);
  EXPECT_EQ(run, 8);
}

TEST(Coverage, CountsACompiledFileByInstruction) {
  Compiled compiled = compile("if (level .eq. 1) then\n    weight = 1\nendif\n");
  // No origins, so the coverage falls back to instruction addresses.
  Coverage coverage = compute_coverage(compiled.table, {}, false, traces_for_levels(compiled.table, {1, 2}));
  EXPECT_TRUE(coverage.by_address);
  // push_v, push, eq, jz, push, assign; then the final halt and end, not listed.
  const std::int64_t counts[] = {2, 2, 2, 2, 1, 1};
  ASSERT_EQ(coverage.lines.size(), std::size(counts));
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    // Each instruction sits two address units after the last, as these figures show.
    EXPECT_EQ(coverage.lines[i].address, 2 * i) << i;
    EXPECT_EQ(coverage.lines[i].count, counts[i]) << i;
    EXPECT_TRUE(coverage.lines[i].statement) << i;
  }
  ASSERT_EQ(coverage.branches.size(), 1u);
  // The jz is the fourth instruction (2 * 3); with no origins its line is 0, and levels 1 and 2
  // take it one way each.
  EXPECT_EQ(coverage.branches[0].address, 6u);
  EXPECT_EQ(coverage.branches[0].line, 0);
  EXPECT_EQ(coverage.branches[0].taken, 1);
  EXPECT_EQ(coverage.branches[0].not_taken, 1);
}

TEST(Coverage, CountsAFeatureTableByLineAndFeature) {
  Compiled compiled = compile(
      "MR_FETBL\n"                 // 1
      "name: roads\n"              // 2
      "def:\n"                     // 3
      "level .eq. 5\n"             // 4
      "sym:\n"                     // 5
      "color = 3\n"                // 6
      "name: roads.minor\n"        // 7
      "def:\n"                     // 8
      "level .eq. 6\n"             // 9
      "sym:\n"                     // 10
      "inherit = .true.\n"         // 11
      "weight = 2\n");             // 12
  // The MR_FETBL header must make the compiler treat the text as a feature table, or the checks
  // below mean nothing.
  ASSERT_TRUE(compiled.compile.feature_table);
  Coverage coverage = compute_coverage(compiled.table, compiled.compile.instruction_origins, true,
                                       traces_for_levels(compiled.table, {5, 7}));
  EXPECT_TRUE(coverage.feature_table);
  // roads.minor inherits roads' colour line 6: it is listed under both features.
  const CoverageLine* own = find_line(coverage, 6, "roads");
  const CoverageLine* inherited = find_line(coverage, 6, "roads.minor");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(own->count, 1);
  EXPECT_EQ(inherited->count, 0);
  // The name: lines hold each feature's stop.
  const CoverageLine* roads = find_line(coverage, 2, "roads");
  const CoverageLine* minor = find_line(coverage, 7, "roads.minor");
  ASSERT_NE(roads, nullptr);
  ASSERT_NE(minor, nullptr);
  EXPECT_TRUE(roads->chooses_feature);
  EXPECT_TRUE(minor->chooses_feature);
  EXPECT_GT(roads->count, 0);
  EXPECT_EQ(minor->count, 0);
  EXPECT_FALSE(own->chooses_feature);
  // The criterion of roads.minor ran twice and never held.
  bool found = false;
  for (const CoverageBranch& branch : coverage.branches) {
    // Both runs tried roads.minor's criterion (level .eq. 6), and neither value satisfied it.
    if (branch.line == 9 && branch.feature == "roads.minor") {
      found = true;
      EXPECT_EQ(branch.kind, kBranchIf);
      EXPECT_EQ(branch.taken, 0);
      EXPECT_EQ(branch.not_taken, 2);
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
