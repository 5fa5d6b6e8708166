#include "frontend/syntax_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "frontend/lexer.h"
#include "frontend/tokens.h"
#include "frontend/working_units.h"
#include "messages/messages.h"
#include "messages/test_catalog.h"

namespace {

// Empties every pool before and after each case, and collects the messages
// report_error prints from a catalog whose texts show number and arguments.
struct SyntaxTreeTest : testing::Test {
  static inline std::vector<std::string> lines;
  std::string catalog;

  static void collect(std::uint32_t, char* text, std::intptr_t) { lines.push_back(text); }

  void SetUp() override {
    std::vector<test_catalog::Message> messages;
    for (std::uint32_t number : {kMsgOutOfMemory, kMsgSeriesNotThree, kMsgSeriesOdd}) {
      char text[32];
      std::snprintf(text, sizeof text, "%08X[$1]", number);
      messages.push_back({number, text});
    }
    catalog = test_catalog::write("syntax_tree.msg", test_catalog::build(0x5F2, messages));
    message_lock_init();
    ASSERT_EQ(open_message_file(catalog.c_str()), 0);
    set_output_callback(collect, 0);
    lines.clear();
    lexer_reset();  // messages name line 1
    free_all();
  }

  void TearDown() override {
    free_all();
    close_message_file(catalog.c_str());
    message_lock_term();
  }

  static void free_all() { reset_compile(); }

  // A malloc'ed series of n values 1, 2, ... as add_series takes it.
  static double* series_of(std::int32_t n) {
    auto* values = static_cast<double*>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
    for (std::int32_t i = 0; i < n; ++i) values[i] = i + 1;
    return values;
  }
};

// The members of a list node, in list order.
std::vector<std::int32_t> members(std::int32_t list) {
  std::vector<std::int32_t> found;
  for (std::int32_t i = get_node(list).first_member(); i != kNoNode; i = get_node(i).next_member())
    found.push_back(i);
  return found;
}

TEST_F(SyntaxTreeTest, ListGathersMembersInSourceOrderAndDropsTheMarker) {
  EXPECT_EQ(make_node(NodeKind::Marker, kMarkerStatements), kStackMarker);
  std::int32_t outer = make_node(NodeKind::Stop, 0);
  make_node(NodeKind::Marker, kMarkerStatements);
  std::int32_t a = make_node(NodeKind::Stop, 0);
  std::int32_t b = make_node(NodeKind::Stop, 0);
  std::int32_t c = make_node(NodeKind::Stop, 0);
  std::int32_t list = make_node(NodeKind::Compound, 0);

  EXPECT_EQ(members(list), (std::vector<std::int32_t>{a, b, c}));
  EXPECT_EQ(get_node(c).next_member(), kNoNode);
  // The inner marker is gone; the outer statement and its marker remain,
  // under the new list. Markers take no room in the pool.
  EXPECT_EQ(pop_node(), list);
  EXPECT_EQ(pop_node(), outer);
  EXPECT_EQ(pop_node(), kStackMarker);
  EXPECT_EQ(pop_node(), -1);
  EXPECT_EQ(node_count(), 5);
}

TEST_F(SyntaxTreeTest, EmptyListAndListWithoutMarker) {
  make_node(NodeKind::Marker, kMarkerValues);
  std::int32_t empty = make_node(NodeKind::ValueList, 0);
  EXPECT_EQ(get_node(empty).first_member(), kNoNode);
  EXPECT_EQ(node_stack_depth(), 1);

  // Without a marker the list takes the whole stack.
  reset_node_stack();
  std::int32_t a = make_node(NodeKind::Stop, 0);
  std::int32_t b = make_node(NodeKind::Stop, 0);
  std::int32_t list = make_node(NodeKind::Compound, 0);
  EXPECT_EQ(members(list), (std::vector<std::int32_t>{a, b}));
  EXPECT_EQ(node_stack_depth(), 1);
}

TEST_F(SyntaxTreeTest, LongListIsGatheredWithoutDeepCalls) {
  constexpr std::int32_t kMembers = 200000;
  make_node(NodeKind::Marker, kMarkerStatements);
  for (std::int32_t i = 0; i < kMembers; ++i) make_node(NodeKind::Stop, 0);
  std::int32_t list = make_node(NodeKind::Compound, 0);
  std::int32_t count = 0;
  std::int32_t expected = 0;  // the marker takes no index
  for (std::int32_t i = get_node(list).first_member(); i != kNoNode;
       i = get_node(i).next_member(), ++expected) {
    ASSERT_EQ(i, expected);
    ++count;
  }
  EXPECT_EQ(count, kMembers);
}

TEST_F(SyntaxTreeTest, NodesTakeTheirChildrenOffTheStack) {
  std::int32_t left = make_node(NodeKind::Variable, 7);
  std::int32_t right = make_node(NodeKind::Constant, 3);
  std::int32_t op = make_node(NodeKind::BinaryOp, Op::Ge);
  const SyntaxNode& binary = get_node(op);
  EXPECT_EQ(binary.op(), Op::Ge);
  EXPECT_EQ(binary.left(), left);
  EXPECT_EQ(binary.right(), right);
  // Analysis has not run: no type, no conversions.
  EXPECT_EQ(binary.common_type(), 0);
  EXPECT_EQ(binary.left_conversion(), 0);
  EXPECT_EQ(binary.right_conversion(), 0);

  std::int32_t negated = make_node(NodeKind::UnaryOp, Op::Negate);
  EXPECT_EQ(get_node(negated).op(), Op::Negate);
  EXPECT_EQ(get_node(negated).operand(), op);

  std::int32_t then_list = make_node(NodeKind::Stop, 0);
  std::int32_t else_list = make_node(NodeKind::Stop, 0);
  std::int32_t if_else = make_node(NodeKind::IfElse, 0);
  EXPECT_EQ(get_node(if_else).condition(), negated);
  EXPECT_EQ(get_node(if_else).then_part(), then_list);
  EXPECT_EQ(get_node(if_else).else_part(), else_list);

  std::int32_t body = make_node(NodeKind::Stop, 0);
  std::int32_t case_node = make_node(NodeKind::Case, 0);
  EXPECT_EQ(get_node(case_node).case_value(), if_else);
  EXPECT_EQ(get_node(case_node).body(), body);
  EXPECT_EQ(get_node(case_node).switch_type(), 0);
  EXPECT_EQ(pop_node(), case_node);
  EXPECT_EQ(pop_node(), -1);
}

TEST_F(SyntaxTreeTest, PoolGrowthKeepsEveryIndex) {
  constexpr std::int32_t kNodes = 3 * kNodeGrowth + 17;
  for (std::int32_t i = 0; i < kNodes; ++i) ASSERT_EQ(make_node(NodeKind::Variable, i), i);
  EXPECT_EQ(node_count(), kNodes);
  EXPECT_EQ(node_stack_depth(), kNodes);
  for (std::int32_t i = 0; i < kNodes; ++i) {
    ASSERT_EQ(get_node(i).kind(), NodeKind::Variable);
    ASSERT_EQ(get_node(i).variable(), i);
  }
  for (std::int32_t i = kNodes - 1; i >= 0; --i) ASSERT_EQ(pop_node(), i);
}

TEST_F(SyntaxTreeTest, SourceSizeToldAfterTheFirstNodesKeepsThem) {
  // The compile makes its first node before it reads the source; told the
  // source's size, the pool may move to a range that fits, and keeps every
  // node made so far. Sizes below, at and far beyond the pool's first range.
  const std::size_t sizes[] = {100, std::size_t{4} << 20, std::size_t{256} << 20};
  for (std::size_t source_bytes : sizes) {
    constexpr std::int32_t kBefore = 100;
    constexpr std::int32_t kNodes = 2 * kNodeGrowth + kBefore;
    for (std::int32_t i = 0; i < kBefore; ++i) ASSERT_EQ(make_node(NodeKind::Variable, i), i);
    expect_source_size(source_bytes);
    for (std::int32_t i = kBefore; i < kNodes; ++i) ASSERT_EQ(make_node(NodeKind::Variable, i), i);
    for (std::int32_t i = 0; i < kNodes; ++i) ASSERT_EQ(get_node(i).variable(), i) << source_bytes;
    reset_compile();
  }
}

// Puts the lexer on line, as if it had read line - 1 empty lines, so that the
// next node is made there.
void lexer_to_line(std::int32_t line) {
  static std::string input;
  input.assign(static_cast<std::size_t>(line - 1), '\n');
  input += "stop\n";
  lexer_set_input(input.data(), input.size());
  lexer_reset();
  next_token();
  ASSERT_EQ(get_line(), line);
}

// A node keeps only some low bits of its line, and runs of nodes share the
// rest. Lines 2^20 apart cross a run boundary whatever the number of bits
// the node keeps, up to 20.
constexpr std::int32_t kBeyondLowBits = 1 << 20;

TEST_F(SyntaxTreeTest, NodesKeepTheirLinesAcrossTheLowBits) {
  // Runs must begin exactly where the high bits change: nodes on either side
  // of every power of two up to 2^20, two on the same line, and jumps over
  // many runs at once.
  std::vector<std::int32_t> node_lines = {1, 2, 3 * kBeyondLowBits + 5, 5 * kBeyondLowBits + 3};
  for (int bit = 2; bit <= 20; ++bit) {
    std::int32_t power = std::int32_t{1} << bit;
    node_lines.insert(node_lines.end(), {power - 1, power, power, power + 1});
  }
  std::sort(node_lines.begin(), node_lines.end());
  std::vector<std::int32_t> made;
  for (std::int32_t line : node_lines) {
    lexer_to_line(line);
    made.push_back(make_node(NodeKind::Stop, 0));
  }
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(node_line(made[i]), node_lines[i]) << i;

  // A new compile starts its lines afresh.
  free_node_pool();
  lexer_to_line(3);
  EXPECT_EQ(node_line(make_node(NodeKind::Stop, 0)), 3);
}

TEST_F(SyntaxTreeTest, GivenBackNumberNodesLeaveNoStaleLine) {
  // The number nodes of a series go back to the pool; the series that takes
  // the first one's index has its own line, and so do the nodes after it.
  // The number starts a run of its own, the series another.
  lexer_to_line(kBeyondLowBits - 1);
  std::int32_t before = make_node(NodeKind::Stop, 0);
  lexer_to_line(kBeyondLowBits);
  std::int32_t number = make_node(NodeKind::Integer, 0);
  lexer_to_line(3 * kBeyondLowBits);
  std::int32_t units = make_node(NodeKind::WorkingUnits, kUnitsMaster);
  ASSERT_EQ(units, number);
  lexer_to_line(3 * kBeyondLowBits + 1);
  std::int32_t after = make_node(NodeKind::Stop, 0);
  EXPECT_EQ(node_line(before), kBeyondLowBits - 1);
  EXPECT_EQ(node_line(units), 3 * kBeyondLowBits);
  EXPECT_EQ(node_line(after), 3 * kBeyondLowBits + 1);
}

TEST_F(SyntaxTreeTest, StackLifecycle) {
  EXPECT_EQ(pop_node(), -1);
  EXPECT_EQ(push_node(5), 0);
  EXPECT_EQ(push_node(6), 1);
  reset_node_stack();
  EXPECT_EQ(pop_node(), -1);
  EXPECT_EQ(push_node(7), 0);
  free_node_stack();
  EXPECT_EQ(node_stack_depth(), 0);
  EXPECT_EQ(pop_node(), -1);
  EXPECT_EQ(push_node(8), 0);
  EXPECT_EQ(pop_node(), 8);
  // Freeing twice is harmless: the driver frees after every compile.
  free_node_stack();
  free_node_stack();
  free_node_pool();
  free_node_pool();
  EXPECT_EQ(node_count(), 0);
}

TEST_F(SyntaxTreeTest, PopNumericValueGivesZeroForOtherNodes) {
  make_node(NodeKind::Variable, 4);
  EXPECT_EQ(pop_numeric_value(), 0.0);
  EXPECT_EQ(pop_numeric_value(), 0.0);  // empty stack
}

TEST_F(SyntaxTreeTest, LiteralsGiveBackTheNumberNodesTheyConsumed) {
  // A series takes its values off the stack; the number nodes go back to
  // the pool, so the series takes the first one's index and nothing dangles.
  std::int32_t before = make_node(NodeKind::Variable, 4);
  std::int32_t first = make_node(NodeKind::Integer, 0);
  make_node(NodeKind::Real, 0);
  make_node(NodeKind::Integer, 0);
  std::int32_t series = make_node(NodeKind::Series, 3);
  EXPECT_EQ(series, first);
  EXPECT_EQ(node_count(), first + 1);
  EXPECT_EQ(get_node(series).kind(), NodeKind::Series);
  EXPECT_EQ(pop_node(), series);
  EXPECT_EQ(pop_node(), before);

  // A number that is not the last node made stays where it is.
  std::int32_t number = make_node(NodeKind::Integer, 0);
  std::int32_t later = make_node(NodeKind::Variable, 5);
  pop_node();  // later, no longer on the stack
  pop_numeric_value();  // number
  EXPECT_EQ(node_count(), later + 1);
  EXPECT_EQ(get_node(number).kind(), NodeKind::Integer);
}

TEST_F(SyntaxTreeTest, RealNodesKeepTheirWholeValues) {
  // A Real takes the lexer's last real, all 64 bits of it, and each node
  // keeps its own; negating the last literal negates that node only.
  static const std::string input = "1234.56789012345 0.1\n";
  lexer_set_input(input.data(), input.size());
  lexer_reset();
  ASSERT_EQ(next_token(), kTokenReal);
  std::int32_t first = make_node(NodeKind::Real, 0);
  negate_last_literal();
  ASSERT_EQ(next_token(), kTokenReal);
  std::int32_t second = make_node(NodeKind::Real, 0);
  EXPECT_EQ(get_node(first).real_value(), -1234.56789012345);
  EXPECT_EQ(get_node(second).real_value(), 0.1);
}

TEST_F(SyntaxTreeTest, InterningKeepsTheFirstIndexPerPoolAndCase) {
  EXPECT_EQ(string_count(0), 0);
  EXPECT_EQ(intern_string("abc", 0), 0);
  EXPECT_EQ(intern_string("def", 0), 1);
  EXPECT_EQ(intern_string("abc", 0), 0);
  EXPECT_EQ(intern_string("ABC", 0), 2);  // case matters
  EXPECT_EQ(intern_string("abc", 1), 0);  // each pool has its own indices
  EXPECT_EQ(intern_string("", 1), 1);
  EXPECT_EQ(intern_string("", 1), 1);
  EXPECT_EQ(string_count(0), 3);
  EXPECT_EQ(string_count(1), 2);
  EXPECT_EQ(string_count(3), 0);
  EXPECT_STREQ(string_at(0, 2), "ABC");
  EXPECT_STREQ(string_at(1, 1), "");
  free_string_pools();
  EXPECT_EQ(string_count(0), 0);
  EXPECT_EQ(intern_string("def", 0), 0);
}

TEST_F(SyntaxTreeTest, ManyAndLongStringsKeepTheirTexts) {
  constexpr int kStrings = 100000;
  auto text = [](int i) { return "s" + std::to_string(i); };
  for (int i = 0; i < kStrings; ++i) ASSERT_EQ(intern_string(text(i).c_str(), 2), i);
  std::string long_text(3 * kStringAreaGrowth, 'x');  // longer than one growth step
  EXPECT_EQ(intern_string(long_text.c_str(), 2), kStrings);
  for (int i = 0; i < kStrings; i += 997) {
    ASSERT_EQ(intern_string(text(i).c_str(), 2), i);
    ASSERT_EQ(string_at(2, i), text(i));
  }
  EXPECT_EQ(string_at(2, kStrings), long_text);
  EXPECT_EQ(string_count(2), kStrings + 1);
}

TEST_F(SyntaxTreeTest, SeriesLengthChecks) {
  struct Case {
    std::int32_t pool;
    std::int32_t n;
    const char* message;  // printed line, or null for none
  } cases[] = {
      {kSeriesPoolTriple, 3, nullptr},
      {kSeriesPoolTriple, 2, "0DF2816C[1]"},
      {kSeriesPoolTriple, 4, "0DF2816C[1]"},
      {kSeriesPoolPairs, 4, nullptr},
      {kSeriesPoolPairs, 2, nullptr},
      {kSeriesPoolPairs, 3, "0DF28174[1]"},
  };
  std::int32_t counts[kSeriesPoolCount] = {0, 0};
  for (const Case& c : cases) {
    lines.clear();
    set_error_class(0);
    std::int32_t index = add_series(series_of(c.n), c.n, c.pool);
    // The entry is recorded even when its length is wrong.
    EXPECT_EQ(index, counts[c.pool]++);
    SeriesView view = series_at(c.pool, index);
    ASSERT_EQ(view.n, c.n);
    EXPECT_EQ(view.values[c.n - 1], c.n);
    if (c.message == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.pool << "/" << c.n;
      EXPECT_EQ(get_error_class(), 0);
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.pool << "/" << c.n;
      EXPECT_EQ(lines[0], c.message);
      EXPECT_EQ(get_error_class(), kClassSemantic);
    }
  }
  EXPECT_EQ(series_count(kSeriesPoolTriple), counts[kSeriesPoolTriple]);
  EXPECT_EQ(series_count(kSeriesPoolPairs), counts[kSeriesPoolPairs]);
}

TEST_F(SyntaxTreeTest, SeriesPoolGrowsPastItsFirstStep) {
  constexpr std::int32_t kEntries = 3 * kSeriesPoolGrowth + 1;
  for (std::int32_t i = 0; i < kEntries; ++i) ASSERT_EQ(add_series(series_of(2), 2, kSeriesPoolPairs), i);
  EXPECT_EQ(series_count(kSeriesPoolPairs), kEntries);
  EXPECT_EQ(series_count(kSeriesPoolTriple), 0);
  EXPECT_EQ(series_at(kSeriesPoolPairs, kEntries - 1).values[1], 2.0);
  EXPECT_TRUE(lines.empty());
  free_series_pools();
  EXPECT_EQ(series_count(kSeriesPoolPairs), 0);
}

struct UnitsCase {
  double mu, su, pu;
  std::int32_t expected;
};

TEST(WorkingUnits, ConvertsToWholePositionalUnits) {
  set_working_units(kDefaultSuPerMu, kDefaultPuPerSu);
  EXPECT_EQ(get_su_per_mu(), 10.0);
  EXPECT_EQ(get_pu_per_su(), 10.0);
  const UnitsCase cases[] = {
      {1, 2, 3, 123},
      {0, 5, 0, 50},
      {0, 0, 7, 7},
      {0.25, 0, 0, 25},
      {0, 0.99, 0, 9},     // truncated toward zero
      {-1, 0, 0.5, -99},   // -99.5: toward zero for negatives too
      {1e12, 0, 0, 2147483647},
      {-1e12, 0, 0, -2147483647 - 1},
  };
  for (const UnitsCase& c : cases) {
    EXPECT_EQ(to_positional_units(c.mu, c.su, c.pu), c.expected) << c.mu << ":" << c.su << ":" << c.pu;
  }
  set_working_units(12.0, 100.0);
  EXPECT_EQ(to_positional_units(1, 1, 1), 1301);
  set_working_units(kDefaultSuPerMu, kDefaultPuPerSu);
}

}  // namespace
