#include "backend/semantic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree.h"
#include "messages/messages.h"
#include "messages/test_catalog.h"

namespace {

// The compiler's facility in the catalog, and the semantic messages the test
// catalog holds: each prints its arguments as "line|text".
constexpr std::uint16_t kCompilerFacility = 0x5F2;
constexpr std::uint32_t kSemanticMessages[] = {
    kMsgUnitsNotConstant, kMsgIfConditionNotInt,   kMsgTypeMismatch,
    kMsgListElementType,  kMsgLogicalOperand,      kMsgArithmeticOperand,
    kMsgVariableNotReadable, kMsgVariableNotAssignable, kMsgEndcapTwo,
    kMsgAboveRange,       kMsgBelowRange,          kMsgVariableAsList,
};

// One delivered message.
struct Delivered {
  std::uint32_t number;  // message number
  std::string text;      // "line|name" from the test catalog
  bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os) {
  char number[16];
  std::snprintf(number, sizeof number, "%08x", d.number);
  *os << "{" << number << " \"" << d.text << "\"}";
}

void collect(std::uint32_t number, char* text, std::intptr_t context) {
  reinterpret_cast<std::vector<Delivered>*>(context)->push_back({number, text});
}

std::string catalog_path() {
  static const std::string path = [] {
    std::vector<test_catalog::Message> messages;
    for (std::uint32_t number : kSemanticMessages) messages.push_back({number, "$1|$2"});
    return test_catalog::write("semantic_test.msg",
                               test_catalog::build(kCompilerFacility, messages));
  }();
  return path;
}

// Builds trees bottom-up through make_node, as the parser does: every node
// made is pushed on the node stack and takes its children off it.
class SemanticTest : public testing::Test {
 protected:
  void SetUp() override {
    lexer_reset();
    set_error_class(0);
    reset_semantic();
    ASSERT_EQ(open_message_file(catalog_path().c_str()), kMsgOk);
    set_output_callback(collect, reinterpret_cast<std::intptr_t>(&messages_));
  }

  void TearDown() override {
    set_output_callback(nullptr, 0);
    close_message_file(catalog_path().c_str());
    free_series_pools();
    free_string_pools();
    free_node_stack();
    free_node_pool();
    reset_semantic();
  }

  // Makes a node and gives it the line now in force.
  std::int32_t node(std::int32_t kind, std::int32_t value = 0) {
    std::int32_t index = make_node(kind, value);
    if (index != kStackMarker) set_node_line(index, line_);
    return index;
  }

  std::int32_t integer(std::int32_t value) {
    std::int32_t index = node(NodeKind::Integer);
    get_node(index).slot2 = value;
    return index;
  }
  std::int32_t real(double value) {
    std::int32_t index = node(NodeKind::Real);
    set_node_real_value(get_node(index), value);
    return index;
  }
  std::int32_t working_units(std::int32_t positional) {
    std::int32_t index = node(NodeKind::WorkingUnits, 0);
    get_node(index).slot2 = positional;
    return index;
  }
  std::int32_t constant(const char* name) { return node(NodeKind::Constant, find_constant(name)); }
  std::int32_t variable(const char* name) { return node(NodeKind::Variable, find_variable(name)); }
  std::int32_t string(const char* text) { return node(NodeKind::String, intern_string(text, 0)); }
  std::int32_t series() {
    integer(1);
    integer(2);
    integer(3);
    return node(NodeKind::Series, 3);
  }
  std::int32_t binary(std::int32_t op) { return node(NodeKind::BinaryOp, op); }
  std::int32_t unary(std::int32_t op) { return node(NodeKind::UnaryOp, op); }

  // Opens a list (statements or case clauses); close it with compound().
  void open_list() { node(NodeKind::Marker, kMarkerStatements); }
  std::int32_t compound() { return node(NodeKind::Compound); }
  // Opens the value list of a membership test; close it with value_list().
  void open_values() { node(NodeKind::Marker, kMarkerValues); }
  std::int32_t value_list() { return node(NodeKind::ValueList); }

  // The assignment's variable; make the value next, then assign().
  std::int32_t target(const char* name) { return node(NodeKind::Lvalue, find_variable(name)); }
  std::int32_t assign() { return node(NodeKind::Assign); }

  // Analyses the tree under root and returns what it printed.
  std::vector<Delivered> run(std::int32_t root) {
    messages_.clear();
    reset_node_stack();
    analyze(root);
    return messages_;
  }

  // Analyses a root holding the one statement the callback makes.
  template <typename Build>
  std::vector<Delivered> run_statement(Build build) {
    open_list();
    build();
    return run(compound());
  }

  // Parses text as a whole table, closes its root as the compile driver
  // does, and analyses it; a parse error fails the test.
  std::vector<Delivered> run_source(const std::string& text) {
    free_node_stack();
    set_error_class(0);
    parse_buffer(text.data(), text.size());
    std::int32_t root = make_node(NodeKind::Compound, 0);
    EXPECT_EQ(get_error_class(), 0) << text;
    return run(root);
  }

  std::int32_t line_ = 1;           // line given to the nodes made next
  std::vector<Delivered> messages_;  // messages printed by the analysis
};

Delivered msg(std::uint32_t number, std::int32_t line, const char* name = "") {
  return {number, std::to_string(line) + "|" + name};
}

using Messages = std::vector<Delivered>;

// ---- Tables ------------------------------------------------------------------

TEST(SemanticTables, BinaryTypesGiveCommonTypeAndConversions) {
  struct Case {
    std::int32_t left, right, common, conv_left, conv_right;
  };
  const Case cases[] = {
      {kTypeInt, kTypeInt, kTypeInt, kConvNone, kConvNone},
      {kTypeInt, kTypeReal, kTypeReal, kConvIntToReal, kConvNone},
      {kTypeReal, kTypeInt, kTypeReal, kConvNone, kConvIntToReal},
      {kTypeInt, kTypeWu, kTypeWu, kConvIntToWu, kConvNone},
      {kTypeWu, kTypeInt, kTypeWu, kConvNone, kConvIntToWu},
      {kTypeReal, kTypeWu, kTypeWu, kConvRealToWu, kConvNone},
      {kTypeWu, kTypeReal, kTypeWu, kConvNone, kConvRealToWu},
      {kTypeString, kTypeString, kTypeString, kConvNone, kConvNone},
      {kTypeSeries, kTypeSeries, kTypeSeries, kConvNone, kConvNone},
      {kTypeString, kTypeInt, kNoType, kConvNone, kConvNone},
      {kTypeReal, kTypeString, kNoType, kConvNone, kConvNone},
      {kTypeSeries, kTypeWu, kNoType, kConvNone, kConvNone},
      {kTypeString, kTypeSeries, kNoType, kConvNone, kConvNone},
      {kValueTypeCount, kTypeInt, kNoType, kConvNone, kConvNone},
      {kTypeInt, kNoType, kNoType, kConvNone, kConvNone},
  };
  for (const Case& c : cases) {
    std::int32_t conv_left = 99, conv_right = 99;
    // The right operand's type comes first.
    EXPECT_EQ(binary_types(c.right, c.left, &conv_right, &conv_left), c.common)
        << c.left << "," << c.right;
    EXPECT_EQ(conv_left, c.conv_left) << c.left << "," << c.right;
    EXPECT_EQ(conv_right, c.conv_right) << c.left << "," << c.right;
  }
}

TEST(SemanticTables, AssignTypeConvertsNumbersAmongThemselvesOnly) {
  struct Case {
    std::int32_t from, to, result, conv;
  };
  const Case cases[] = {
      {kTypeInt, kTypeInt, kTypeInt, kConvNone},
      {kTypeReal, kTypeInt, kTypeInt, kConvRealToInt},
      {kTypeReal, kTypeWu, kTypeWu, kConvRealToWu},
      {kTypeInt, kTypeReal, kTypeReal, kConvIntToReal},
      {kTypeInt, kTypeWu, kTypeWu, kConvIntToWu},
      {kTypeWu, kTypeInt, kTypeInt, kConvWuToInt},
      {kTypeWu, kTypeReal, kTypeReal, kConvWuToReal},
      {kTypeString, kTypeString, kTypeString, kConvNone},
      {kTypeSeries, kTypeSeries, kTypeSeries, kConvNone},
      {kTypeString, kTypeInt, kNoType, kConvNone},
      {kTypeInt, kTypeString, kNoType, kConvNone},
      {kTypeSeries, kTypeReal, kNoType, kConvNone},
      {kTypeString, kTypeSeries, kNoType, kConvNone},
      {kNoType, kTypeInt, kNoType, kConvNone},
  };
  for (const Case& c : cases) {
    std::int32_t conv = 99;
    EXPECT_EQ(assign_type(c.from, c.to, &conv), c.result) << c.from << "->" << c.to;
    EXPECT_EQ(conv, c.conv) << c.from << "->" << c.to;
  }
}

// ---- Constant evaluator ----------------------------------------------------------

TEST_F(SemanticTest, ConstantValueFoldsLiteralsAndOperators) {
  std::int32_t is_constant = 0;
  EXPECT_EQ(constant_value(constant("mm"), &is_constant), 2.0);
  EXPECT_EQ(is_constant, 1);
  EXPECT_EQ(constant_value(working_units(123), &is_constant), 123.0);
  EXPECT_EQ(is_constant, 1);
  EXPECT_EQ(constant_value(real(2.5), &is_constant), 2.5);
  EXPECT_EQ(is_constant, 1);

  struct Case {
    std::int32_t op;
    double left, right, value;
  };
  const Case cases[] = {
      {Op::Ge, 2, 2, 1},     {Op::Le, 3, 2, 0},   {Op::Gt, 3, 2, 1},    {Op::Lt, 3, 2, 0},
      {Op::Eq, 2, 2, 1},     {Op::Ne, 2, 2, 0},   {Op::Or, 0.5, 0, 0},  {Op::Or, 0, 1.5, 1},
      {Op::And, 1, 2, 1},    {Op::And, 1, 0.9, 0}, {Op::Add, 40, 2.5, 42.5},
      {Op::Subtract, 40, 10, 30}, {Op::Multiply, 3, 2.5, 7.5}, {Op::Divide, 7, 2, 3.5},
  };
  for (const Case& c : cases) {
    real(c.left);
    real(c.right);
    std::int32_t expression = binary(c.op);
    is_constant = 0;
    EXPECT_EQ(constant_value(expression, &is_constant), c.value) << "operator " << c.op;
    EXPECT_EQ(is_constant, 1) << "operator " << c.op;
  }

  integer(5);
  EXPECT_EQ(constant_value(unary(Op::Negate), &is_constant), -5.0);
  real(0.7);
  EXPECT_EQ(constant_value(unary(Op::Not), &is_constant), 1.0);
  integer(3);
  EXPECT_EQ(constant_value(unary(Op::Not), &is_constant), 0.0);
  EXPECT_EQ(is_constant, 1);
}

TEST_F(SemanticTest, ConstantValueRefusesWhatOnlyRunsAtPlotTime) {
  std::vector<std::int32_t> expressions;
  expressions.push_back(variable("level"));
  expressions.push_back(string("abc"));
  expressions.push_back(series());
  integer(1);
  variable("level");
  expressions.push_back(binary(Op::Add));  // a non-constant operand
  integer(1);
  integer(3);
  expressions.push_back(binary(Op::Range));
  integer(1);
  integer(0);
  expressions.push_back(binary(Op::Divide));  // left to the running table
  variable("weight");
  expressions.push_back(unary(Op::Negate));
  integer(1);
  open_values();
  integer(1);
  value_list();
  expressions.push_back(node(NodeKind::ListOp, Op::In));
  for (std::int32_t expression : expressions) {
    std::int32_t is_constant = 1;
    EXPECT_EQ(constant_value(expression, &is_constant), 0.0) << "node " << expression;
    EXPECT_EQ(is_constant, 0) << "node " << expression;
  }
}

// ---- Assignments -------------------------------------------------------------

TEST_F(SemanticTest, RangeCheckTruncatesConstantValues) {
  struct Case {
    double value;
    Messages expected;
  };
  const Case cases[] = {
      {32, {msg(kMsgAboveRange, 7, "weight")}},
      {-1, {msg(kMsgBelowRange, 7, "weight")}},
      {31.9, {}},
      {-0.5, {}},  // truncates to 0
      {0, {}},
  };
  for (const Case& c : cases) {
    line_ = 7;
    Messages printed = run_statement([&] {
      target("weight");
      line_ = 8;  // the value's line is not the one reported
      real(c.value);
      assign();
    });
    EXPECT_EQ(printed, c.expected) << c.value;
  }
}

TEST_F(SemanticTest, MessagesNameLinesBeyondWhatANodeHoldsItself) {
  // Nodes keep the low bits of their lines; a message far down a large table
  // still names its whole line.
  constexpr std::int32_t kFar = (1 << kNodeLineLowBits) * 3 + 7;
  line_ = kFar;
  Messages printed = run_statement([&] {
    target("weight");
    line_ = kFar + 1;
    integer(32);
    assign();
  });
  EXPECT_EQ(printed, (Messages{msg(kMsgAboveRange, kFar, "weight")}));
}

TEST_F(SemanticTest, RangeCheckFoldsExpressionsButNotVariables) {
  Messages printed = run_statement([&] {
    target("weight");
    integer(40);
    integer(10);
    binary(Op::Subtract);
    assign();
  });
  EXPECT_EQ(printed, Messages{});
  printed = run_statement([&] {
    target("weight");
    variable("level");
    assign();
  });
  EXPECT_EQ(printed, Messages{});
  printed = run_statement([&] {
    target("weight");
    integer(1);
    unary(Op::Negate);
    assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgBelowRange, 1, "weight")});
}

TEST_F(SemanticTest, PriorityIsRecordedEvenInAnUnreachableBranch) {
  line_ = 3;
  open_list();
  integer(0);  // if (0) then priority = 2000000 endif
  open_list();
  target("priority");
  integer(2000000);
  assign();
  compound();
  node(NodeKind::If);
  Messages printed = run(compound());
  EXPECT_EQ(printed, Messages{msg(kMsgAboveRange, 3, "priority")});
  EXPECT_EQ(priority_assigned(), 1);

  // A later run starts from 0 again.
  run_statement([&] {
    target("weight");
    integer(1);
    assign();
  });
  EXPECT_EQ(priority_assigned(), 0);
}

TEST_F(SemanticTest, AssignmentTakesFirstWritableTypeThatFits) {
  struct Case {
    const char* variable;
    int value_kind;  // 0 int 3, 1 real 2.7, 2 string, 3 series
    std::int32_t target_type;
    std::int32_t conv;
  };
  const Case cases[] = {
      {"weight", 0, kTypeInt, kConvNone},
      {"weight", 1, kTypeInt, kConvRealToInt},
      {"color", 2, kTypeString, kConvNone},  // int first, then its string write
      {"color", 3, kTypeSeries, kConvNone},
      {"size", 0, kTypeWu, kConvIntToWu},
      {"scale", 0, kTypeReal, kConvIntToReal},
      {"style", 3, kTypeSeries, kConvNone},
  };
  for (const Case& c : cases) {
    std::int32_t statement = kNoNode;
    Messages printed = run_statement([&] {
      target(c.variable);
      switch (c.value_kind) {
        case 0: integer(3); break;
        case 1: real(2.7); break;
        case 2: string("red"); break;
        default: series(); break;
      }
      statement = assign();
    });
    EXPECT_EQ(printed, Messages{}) << c.variable;
    EXPECT_EQ(get_node(statement).slot3, c.target_type) << c.variable;
    EXPECT_EQ(get_node(statement).slot4, c.conv) << c.variable;
  }
}

TEST_F(SemanticTest, AssignmentErrorsNameTheVariable) {
  std::int32_t statement = kNoNode;
  line_ = 4;
  // angle can only be read.
  Messages printed = run_statement([&] {
    target("angle");
    integer(1);
    statement = assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgVariableNotAssignable, 4, "angle")});
  EXPECT_EQ(get_node(statement).slot3, kNoType);
  EXPECT_EQ(get_error_class(), kClassSemantic);

  // weight takes no series; aperture cannot be read.
  printed = run_statement([&] {
    target("weight");
    series();
    statement = assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgTypeMismatch, 4)});
  EXPECT_EQ(get_node(statement).slot3, kNoType);
  EXPECT_EQ(get_node(statement).slot4, kConvNone);

  printed = run_statement([&] {
    target("weight");
    line_ = 5;
    variable("aperture");
    statement = assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgVariableNotReadable, 5, "aperture")});
  EXPECT_EQ(get_node(statement).slot3, kTypeInt);  // an unreadable variable counts as int
}

TEST_F(SemanticTest, UnitsTakeOnlyANamedConstant) {
  line_ = 2;
  Messages printed = run_statement([&] {
    target("units");
    constant("mm");
    assign();
  });
  EXPECT_EQ(printed, Messages{});
  EXPECT_EQ(units_value(), 2);

  printed = run_statement([&] {
    target("units");
    line_ = 3;
    integer(2);
    assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgUnitsNotConstant, 3)});
  EXPECT_EQ(units_value(), 0);

  // points is out of range but still recorded; a later assignment replaces
  // an earlier one.
  line_ = 2;
  open_list();
  target("units");
  constant("feet");
  assign();
  target("units");
  constant("points");
  assign();
  printed = run(compound());
  EXPECT_EQ(printed, Messages{msg(kMsgAboveRange, 2, "units")});
  EXPECT_EQ(units_value(), 7);

  // The rule is applied before the value is analysed, at the value's line.
  printed = run_statement([&] {
    target("units");
    line_ = 3;
    integer(1);
    string("a");
    line_ = 4;
    binary(Op::Add);
    assign();
  });
  EXPECT_EQ(printed, (Messages{msg(kMsgUnitsNotConstant, 4), msg(kMsgArithmeticOperand, 3)}));
}

TEST_F(SemanticTest, EndcapRefusesTwoBeforeTheValueIsChecked) {
  line_ = 6;
  Messages printed = run_statement([&] {
    target("endcap");
    line_ = 9;
    constant("miter");
    assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgEndcapTwo, 9, "endcap")});
  printed = run_statement([&] {
    target("endcap");
    constant("circle");
    assign();
  });
  EXPECT_EQ(printed, Messages{});
  // A constant that truncates to 2 is refused too; a value that is not
  // constant is left to the running table.
  printed = run_statement([&] {
    target("endcap");
    line_ = 9;
    real(2.9);
    assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgEndcapTwo, 9, "endcap")});
  printed = run_statement([&] {
    target("endcap");
    integer(2);
    variable("weight");
    binary(Op::Multiply);
    assign();
  });
  EXPECT_EQ(printed, Messages{});
}

// ---- Conditions and operators ------------------------------------------------------

TEST_F(SemanticTest, IfConditionMustBeInt) {
  struct Case {
    const char* condition;
    Messages expected;
  };
  const Case cases[] = {
      {"weight", {}},
      {"angle", {msg(kMsgIfConditionNotInt, 5)}},
      {"cellname", {msg(kMsgIfConditionNotInt, 5)}},
  };
  for (const Case& c : cases) {
    open_list();
    line_ = 4;
    variable(c.condition);
    open_list();
    compound();
    open_list();
    compound();
    line_ = 5;
    node(NodeKind::IfElse);  // if (cond) then else endif, with empty lists
    EXPECT_EQ(run(compound()), c.expected) << c.condition;
  }
}

TEST_F(SemanticTest, StringSumBecomesConcatenation) {
  std::int32_t sum = kNoNode;
  Messages printed = run_statement([&] {
    target("cellname");  // read-only, but the value is checked first
    string("a");
    string("b");
    sum = binary(Op::Add);
    assign();
  });
  EXPECT_EQ(printed, Messages{msg(kMsgVariableNotAssignable, 1, "cellname")});
  EXPECT_EQ(get_node(sum).slot1, Op::Concatenate);
  EXPECT_EQ(get_node(sum).slot4, kTypeString);

  std::int32_t difference = kNoNode;
  printed = run_statement([&] {
    target("characters");
    line_ = 3;
    string("a");
    line_ = 4;
    string("b");
    difference = binary(Op::Subtract);
    assign();
  });
  // The operator's line is its left operand's; the result counts as int,
  // which characters cannot take.
  EXPECT_EQ(printed, (Messages{msg(kMsgArithmeticOperand, 3), msg(kMsgTypeMismatch, 1)}));
  EXPECT_EQ(get_node(difference).slot1, Op::Subtract);
  EXPECT_EQ(get_node(difference).slot4, kTypeInt);
}

TEST_F(SemanticTest, BinaryOperatorsRecordTypesAndConversions) {
  struct Case {
    std::int32_t op;
    int left;   // 0 level (int), 1 2.5 (real), 2 wu, 3 string, 4 series
    int right;
    std::int32_t slot4, slot5, slot6;
    std::uint32_t message;  // 0 for none
  };
  const Case cases[] = {
      {Op::Ge, 0, 1, kTypeReal, kConvIntToReal, kConvNone, 0},
      {Op::Eq, 2, 0, kTypeWu, kConvNone, kConvIntToWu, 0},
      {Op::Lt, 1, 2, kTypeWu, kConvRealToWu, kConvNone, 0},
      {Op::Ne, 3, 3, kTypeString, kConvNone, kConvNone, 0},
      {Op::Eq, 0, 3, kNoType, kConvNone, kConvNone, kMsgTypeMismatch},
      {Op::Multiply, 0, 1, kTypeReal, kConvIntToReal, kConvNone, 0},
      {Op::Divide, 2, 1, kTypeWu, kConvNone, kConvRealToWu, 0},
      {Op::Add, 4, 4, kTypeInt, kConvNone, kConvNone, kMsgArithmeticOperand},
      {Op::Multiply, 3, 3, kTypeInt, kConvNone, kConvNone, kMsgArithmeticOperand},
      {Op::Add, 0, 3, kTypeInt, kConvNone, kConvNone, kMsgArithmeticOperand},
      {Op::Range, 0, 1, kTypeReal, kConvIntToReal, kConvNone, 0},
      {Op::And, 0, 0, 0, 0, 0, 0},
      {Op::Or, 0, 1, 0, 0, 0, kMsgLogicalOperand},
      {Op::And, 3, 0, 0, 0, 0, kMsgLogicalOperand},
  };
  for (const Case& c : cases) {
    std::int32_t expression = kNoNode;
    Messages printed = run_statement([&] {
      // The tree under test is the condition of an if.
      int sides[] = {c.left, c.right};
      for (int i = 0; i < 2; ++i) {
        line_ = 20 + i;
        switch (sides[i]) {
          case 0: variable("level"); break;
          case 1: real(2.5); break;
          case 2: working_units(300); break;
          case 3: string("s"); break;
          default: series(); break;
        }
      }
      expression = binary(c.op);
      line_ = 30;
      open_list();
      compound();
      node(NodeKind::If);
    });
    // A comparison or logical operator yields int for the if; arithmetic
    // that is not int meets the condition check too.
    Messages expected;
    if (c.message != 0) expected.push_back(msg(c.message, 20));
    bool arithmetic = c.op >= Op::Add;
    if (arithmetic && c.slot4 != kTypeInt) expected.push_back(msg(kMsgIfConditionNotInt, 30));
    EXPECT_EQ(printed, expected) << "operator " << c.op << " " << c.left << "," << c.right;
    EXPECT_EQ(get_node(expression).slot4, c.slot4) << "operator " << c.op;
    EXPECT_EQ(get_node(expression).slot5, c.slot5) << "operator " << c.op;
    EXPECT_EQ(get_node(expression).slot6, c.slot6) << "operator " << c.op;
  }
}

TEST_F(SemanticTest, UnaryOperatorsCheckTheirOperand) {
  struct Case {
    std::int32_t op;
    bool text;  // operand is a string, else the real 2.5
    std::int32_t slot4;
    Messages expected;
  };
  const Case cases[] = {
      {Op::Negate, false, kTypeReal, {}},
      {Op::Negate, true, kTypeString, {msg(kMsgArithmeticOperand, 8)}},
      {Op::Not, false, 0, {msg(kMsgLogicalOperand, 8)}},
      {Op::Not, true, 0, {msg(kMsgLogicalOperand, 8)}},
  };
  for (const Case& c : cases) {
    std::int32_t expression = kNoNode;
    Messages printed = run_statement([&] {
      target(c.text ? "characters" : "scale");
      line_ = 7;
      if (c.text) string("s"); else real(2.5);
      line_ = 8;
      expression = unary(c.op);
      line_ = 1;
      assign();
    });
    Messages expected = c.expected;
    // .not. gives int: scale takes it as real, characters not at all.
    if (c.op == Op::Not && c.text) expected.push_back(msg(kMsgTypeMismatch, 1));
    EXPECT_EQ(printed, expected) << c.op << " " << c.text;
    EXPECT_EQ(get_node(expression).slot4, c.slot4) << c.op << " " << c.text;
  }
}

// ---- Switch, case and membership ---------------------------------------------------

TEST_F(SemanticTest, CaseValuesMustFitTheSwitchType) {
  std::int32_t first = kNoNode, second = kNoNode, range = kNoNode;
  open_list();
  line_ = 1;
  variable("cellname");  // switch (cellname)
  open_list();
  line_ = 2;
  string("A");  // case "A"
  open_list();
  compound();
  first = node(NodeKind::Case);
  line_ = 3;
  integer(1);  // case 1
  open_list();
  compound();
  second = node(NodeKind::Case);
  line_ = 4;
  string("B");  // case "B" .. "C"
  string("C");
  line_ = 5;
  binary(Op::Range);
  open_list();
  compound();
  range = node(NodeKind::Case);
  open_list();
  compound();
  node(NodeKind::Default);
  compound();
  node(NodeKind::Switch);
  Messages printed = run(compound());
  // The range of strings is refused as arithmetic at its left bound's line,
  // and its int result then does not fit the switch either.
  EXPECT_EQ(printed, (Messages{msg(kMsgTypeMismatch, 3), msg(kMsgArithmeticOperand, 4),
                               msg(kMsgTypeMismatch, 5)}));
  EXPECT_EQ(get_node(first).slot3, kTypeString);
  EXPECT_EQ(get_node(second).slot3, kTypeString);
  EXPECT_EQ(get_node(range).slot3, kTypeString);
  EXPECT_EQ(node_stack_depth(), 0);
}

TEST_F(SemanticTest, MembershipTestsEachElementOnceAndKeepsTheSwitchType) {
  std::int32_t test = kNoNode, inner_case = kNoNode, later_case = kNoNode;
  open_list();
  real(1.5);  // switch (1.5)
  open_list();
  integer(1);  // case 1: if (level .ni. (1 .. 3, "x", 5)) then endif
  open_list();
  line_ = 11;
  variable("level");
  open_values();
  integer(1);
  integer(3);
  binary(Op::Range);
  line_ = 12;
  string("x");
  integer(5);
  value_list();
  line_ = 13;
  test = node(NodeKind::ListOp, Op::Ni);
  open_list();
  compound();
  node(NodeKind::If);
  compound();
  inner_case = node(NodeKind::Case);
  working_units(50);  // case 5:
  open_list();
  compound();
  later_case = node(NodeKind::Case);
  compound();
  node(NodeKind::Switch);
  Messages printed = run(compound());
  EXPECT_EQ(printed, Messages{msg(kMsgListElementType, 13)});
  EXPECT_EQ(get_node(test).slot4, kTypeInt);
  EXPECT_EQ(get_node(inner_case).slot3, kTypeReal);
  EXPECT_EQ(get_node(later_case).slot3, kTypeReal);
  EXPECT_EQ(node_stack_depth(), 0);
}

TEST_F(SemanticTest, VariableMayNotStandAsTheList) {
  struct Case {
    const char* tested;
    const char* list;
    Messages expected;
  };
  const Case cases[] = {
      {"lname", "mr_levels", {msg(kMsgVariableAsList, 2, "mr_levels")}},
      {"lname", "cellname", {msg(kMsgVariableAsList, 2, "cellname")}},
      // Its elements are still checked against the tested type.
      {"level", "mr_levels",
       {msg(kMsgVariableAsList, 2, "mr_levels"), msg(kMsgListElementType, 2)}},
      // An unreadable variable is reported where it is analysed.
      {"level", "aperture",
       {msg(kMsgVariableAsList, 2, "aperture"), msg(kMsgVariableNotReadable, 1, "aperture")}},
  };
  for (const Case& c : cases) {
    Messages printed = run_statement([&] {
      line_ = 1;
      variable(c.tested);
      open_values();
      variable(c.list);
      value_list();
      line_ = 2;
      node(NodeKind::ListOp, Op::In);
      open_list();
      compound();
      node(NodeKind::If);
    });
    EXPECT_EQ(printed, c.expected) << c.tested << " .in. " << c.list;
  }
}

// ---- Whole tables -------------------------------------------------------------

TEST_F(SemanticTest, ParsedTablesReportTheirErrors) {
  struct Case {
    const char* text;
    Messages expected;
  };
  const Case cases[] = {
      {"weight = 32", {msg(kMsgAboveRange, 1, "weight")}},
      {"weight = -1", {msg(kMsgBelowRange, 1, "weight")}},
      {"weight = 31.9", {}},
      {"weight = 40 - 10", {}},
      {"weight = level", {}},
      {"if (level .eq. 1) then\n  priority = 2000000\nendif",
       {msg(kMsgAboveRange, 2, "priority")}},
      {"color = \"red\"", {}},
      {"\nangle = 1", {msg(kMsgVariableNotAssignable, 2, "angle")}},
      {"aperture = 3\nweight = aperture", {msg(kMsgVariableNotReadable, 2, "aperture")}},
      {"units = 2", {msg(kMsgUnitsNotConstant, 1)}},
      {"units = points", {msg(kMsgAboveRange, 1, "units")}},
      {"endcap = miter", {msg(kMsgEndcapTwo, 1, "endcap")}},
      {"endcap = circle", {}},
      {"if (weight) then\n  stop\nendif", {}},
      // An if node is made, and takes its line, when its endif is read.
      {"if (angle) then\n  stop\nendif", {msg(kMsgIfConditionNotInt, 3)}},
      {"characters = \"a\" + \"b\"", {}},
      {"characters = \"a\" - \"b\"",
       {msg(kMsgArithmeticOperand, 1), msg(kMsgTypeMismatch, 1)}},
      {"switch (cellname)\ncase \"a\" ?\n  stop\ncase 3 ?\n  stop\ndefault ?\n  stop\nendswitch",
       {msg(kMsgTypeMismatch, 6)}},  // the case is made when the next clause begins
      {"switch (level)\ncase 1 ?\n  if (level .in. 1-3, 5) then\n    stop\n  endif\n"
       "case 2 ?\n  stop\nendswitch",
       {}},
      {"if (lname .in. mr_levels) then\n  stop\nendif",
       {msg(kMsgVariableAsList, 1, "mr_levels")}},
  };
  for (const Case& c : cases) EXPECT_EQ(run_source(c.text), c.expected) << c.text;
}

TEST_F(SemanticTest, ParsedTablesCarryHeaderFacts) {
  EXPECT_EQ(run_source("units = mm\nif (level .eq. 3) then\n  priority = 5\nendif"), Messages{});
  EXPECT_EQ(units_value(), 2);
  EXPECT_EQ(priority_assigned(), 1);
  EXPECT_EQ(run_source("units = cm\nunits = feet\nweight = 1"), Messages{});
  EXPECT_EQ(units_value(), 5);
  EXPECT_EQ(priority_assigned(), 0);
}

// ---- Walk order and depth ------------------------------------------------------

TEST_F(SemanticTest, MessagesFollowTheOrderOfTheTree) {
  open_list();
  line_ = 1;
  target("angle");  // angle = 1 + "a"
  integer(1);
  string("a");
  binary(Op::Add);
  assign();
  line_ = 2;
  string("c");  // if ("c") then weight = 99 else stop endif
  open_list();
  line_ = 3;
  target("weight");
  integer(99);
  assign();
  compound();
  open_list();
  node(NodeKind::Stop);
  compound();
  line_ = 2;
  node(NodeKind::IfElse);
  line_ = 4;
  target("weight");  // weight = -.not. 1.5
  real(1.5);
  unary(Op::Not);
  unary(Op::Negate);
  assign();
  Messages printed = run(compound());
  EXPECT_EQ(printed, (Messages{
                         msg(kMsgArithmeticOperand, 1),
                         msg(kMsgVariableNotAssignable, 1, "angle"),
                         msg(kMsgIfConditionNotInt, 2),
                         msg(kMsgAboveRange, 3, "weight"),
                         msg(kMsgLogicalOperand, 4),
                     }));
  EXPECT_EQ(get_error_class(), kClassSemantic);
  EXPECT_EQ(node_stack_depth(), 0);
}

// A chain of additions nests as deep as it is long; neither the walk nor the
// constant evaluator may recurse on it.
TEST_F(SemanticTest, DeepChainsAreCheckedWithoutRecursion) {
  constexpr std::int32_t kTerms = 200000;
  open_list();
  target("weight");  // weight = 1 + 1 + ... + 1, over the range
  integer(1);
  for (std::int32_t i = 1; i < kTerms; ++i) {
    integer(1);
    binary(Op::Add);
  }
  std::int32_t statement = assign();
  line_ = 2;
  target("priority");  // priority = -(-(...-(1.5)...)): a deep unary chain
  real(1.5);
  for (std::int32_t i = 0; i < kTerms; ++i) unary(Op::Negate);
  std::int32_t negations = assign();
  Messages printed = run(compound());
  EXPECT_EQ(printed, Messages{msg(kMsgAboveRange, 1, "weight")});
  std::int32_t is_constant = 0;
  EXPECT_EQ(constant_value(get_node(statement).slot2, &is_constant), kTerms);
  EXPECT_EQ(is_constant, 1);
  EXPECT_EQ(get_node(get_node(statement).slot2).slot4, kTypeInt);
  EXPECT_EQ(get_node(statement).slot3, kTypeInt);
  EXPECT_EQ(constant_value(get_node(negations).slot2, &is_constant), 1.5);
  EXPECT_EQ(get_node(negations).slot3, kTypeInt);
  EXPECT_EQ(get_node(negations).slot4, kConvRealToInt);
  EXPECT_EQ(node_stack_depth(), 0);
}

}  // namespace
