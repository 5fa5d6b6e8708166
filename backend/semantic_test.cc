#include "backend/semantic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree.h"
#include "frontend/tree_text_test.h"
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

Delivered msg(std::uint32_t number, std::int32_t line, const char* name = "") {
  return {number, std::to_string(line) + "|" + name};
}

using Messages = std::vector<Delivered>;

// One table, what analysing it prints, and the tree with what analysis
// wrote on it ("" where a case does not look at the tree).
struct TableCase {
  std::string text;
  Messages expected;
  std::string types;
};

// Analyses pen tables written in the tests, parsed as a compile parses
// them, and collects what the analysis prints. Lines in the messages are the
// lexer's: a node takes the line the lexer is on when the parser makes it.
// That is its own token's line for a leaf, but a node with parts (an
// operator, an assignment, a membership test, a case, an if) is made once
// all of it is read, which is often only when the parser has read the token
// after it.
class SemanticTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_compile();
    ASSERT_EQ(open_message_file(catalog_path().c_str()), kMsgOk);
    set_output_callback(collect, reinterpret_cast<std::intptr_t>(&messages_));
  }

  void TearDown() override {
    set_output_callback(nullptr, 0);
    close_message_file(catalog_path().c_str());
    reset_compile();
  }

  // Parses and analyses text as a fresh compile and returns what the
  // analysis printed; a parse error fails the test.
  Messages run(const std::string& text) {
    messages_.clear();
    root_ = tree_text::analyzed_tree(text);
    return messages_;
  }

  // The last analysed tree with the types and conversions analysis wrote.
  std::string types() const { return tree_text::describe(root_, tree_text::Show::kTypes); }

  // Runs the table of c and compares what it printed and, when c gives it,
  // the analysed tree.
  void check(const TableCase& c);

  std::int32_t root_ = kNoNode;      // root of the last tree run
  Messages messages_;                // messages printed by the analysis
};

void SemanticTest::check(const TableCase& c) {
  EXPECT_EQ(run(c.text), c.expected) << c.text;
  if (!c.types.empty()) {
    EXPECT_EQ(types(), c.types) << c.text;
  }
}

// The value of the first case of the switch that begins the table at root.
std::int32_t first_case_value(std::int32_t root) {
  std::int32_t cases = get_node(tree_text::statement(root, 0)).cases();
  return get_node(tree_text::statement(cases, 0)).case_value();
}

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
  struct Case {
    const char* value;  // assigned to weight
    double folded;
  };
  const Case cases[] = {
      {"mm", 2},          {"1:2:3", 123},        {"2.5", 2.5},
      {"2.0 .ge. 2.0", 1}, {"3.0 .le. 2.0", 0},  {"3.0 .gt. 2.0", 1},    {"3.0 .lt. 2.0", 0},
      {"2.0 .eq. 2.0", 1}, {"2.0 .ne. 2.0", 0},  {"0.5 .or. 0.0", 0},    {"0.0 .or. 1.5", 1},
      {"1.0 .and. 2.0", 1}, {"1.0 .and. 0.9", 0}, {"40.0 + 2.5", 42.5},  {"40.0 - 10.0", 30},
      {"3.0 * 2.5", 7.5},  {"7.0 / 2.0", 3.5},
      {"-5", -5},          {".not. 0.7", 1},     {".not. 3", 0},  // .not. looks at the value cut to a whole number
  };
  for (const Case& c : cases) {
    std::int32_t root = tree_text::parse_tree(std::string("weight = ") + c.value);
    std::int32_t is_constant = 0;
    EXPECT_EQ(constant_value(tree_text::assigned_value(root), &is_constant), c.folded) << c.value;
    EXPECT_EQ(is_constant, 1) << c.value;
  }
}

TEST_F(SemanticTest, ConstantValueRefusesWhatOnlyRunsAtPlotTime) {
  const char* tables[] = {
      "weight = level",
      "weight = 'abc'",
      "color = (1, 2, 3)",
      "weight = 1 + level",  // a non-constant operand
      "weight = 1 / 0",      // left to the running table
      "weight = -weight",
      "weight = 1 .in. 1",
  };
  for (const char* table : tables) {
    std::int32_t root = tree_text::parse_tree(table);
    std::int32_t is_constant = 1;
    EXPECT_EQ(constant_value(tree_text::assigned_value(root), &is_constant), 0.0) << table;
    EXPECT_EQ(is_constant, 0) << table;
  }
  // A range, which only a case label or a membership list holds.
  std::int32_t root = tree_text::parse_tree("switch (level) case 1 - 3 ? stop endswitch");
  std::int32_t is_constant = 1;
  EXPECT_EQ(constant_value(first_case_value(root), &is_constant), 0.0);
  EXPECT_EQ(is_constant, 0);
}

// ---- Assignments -------------------------------------------------------------

TEST_F(SemanticTest, RangeCheckTruncatesConstantValues) {
  struct Case {
    const char* value;
    Messages expected;
  };
  // The assignment's variable stands on line 7, its value on line 8: the
  // variable's line is reported.
  const Case cases[] = {
      {"32.0", {msg(kMsgAboveRange, 7, "weight")}},
      {"-1.0", {msg(kMsgBelowRange, 7, "weight")}},
      {"31.9", {}},
      {"-0.5", {}},  // truncates to 0
      {"0.0", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(std::string(6, '\n') + "weight =\n" + c.value), c.expected) << c.value;
  }
}

TEST_F(SemanticTest, MessagesNameLinesBeyondWhatANodeHoldsItself) {
  // Nodes keep some low bits of their lines, never 20; a message far down a
  // large table still names its whole line.
  constexpr std::int32_t kFar = (1 << 20) * 3 + 7;
  Messages printed = run(std::string(kFar - 1, '\n') + "weight =\n32");
  EXPECT_EQ(printed, (Messages{msg(kMsgAboveRange, kFar, "weight")}));
}

TEST_F(SemanticTest, RangeCheckFoldsExpressionsButNotVariables) {
  const TableCase cases[] = {
      {"weight = 40 - 10", {}, ""},
      {"weight = level", {}, ""},
      {"weight = -1", {msg(kMsgBelowRange, 1, "weight")}, ""},
  };
  for (const TableCase& c : cases) check(c);
}

TEST_F(SemanticTest, PriorityIsRecordedEvenInAnUnreachableBranch) {
  Messages printed = run("if (0) then\n\n  priority = 2000000\nendif");
  EXPECT_EQ(printed, Messages{msg(kMsgAboveRange, 3, "priority")});
  EXPECT_EQ(priority_assigned(), 1);

  // A later run starts from 0 again.
  run("weight = 1");
  EXPECT_EQ(priority_assigned(), 0);
}

TEST_F(SemanticTest, AssignmentTakesFirstWritableTypeThatFits) {
  const TableCase cases[] = {
      {"weight = 3", {}, "{(=_i weight 3)}"},
      {"weight = 2.7", {}, "{(=_i weight (r>i 2.7r))}"},
      {"color = 'red'", {}, "{(=_s color 'red')}"},  // int first, then its string write
      {"color = (1, 2, 3)", {}, "{(=_a color (series0 1 2 3))}"},
      {"size = 3", {}, "{(=_wu size (i>wu 3))}"},
      {"scale = 3", {}, "{(=_r scale (i>r 3))}"},
      {"style = (1, 2, 3, 4)", {}, "{(=_a style (series1 1 2 3 4))}"},
  };
  for (const TableCase& c : cases) check(c);
}

TEST_F(SemanticTest, AssignmentErrorsNameTheVariable) {
  const TableCase cases[] = {
      // angle can only be read.
      {"\n\n\nangle = 1", {msg(kMsgVariableNotAssignable, 4, "angle")}, "{(=_x angle 1)}"},
      // weight takes no series.
      {"\n\n\nweight = (1, 2, 3)", {msg(kMsgTypeMismatch, 4)},
       "{(=_x weight (series0 1 2 3))}"},
      // aperture cannot be read; it counts as int, at its own line.
      {"\n\n\nweight =\naperture", {msg(kMsgVariableNotReadable, 5, "aperture")},
       "{(=_i weight aperture)}"},
  };
  for (const TableCase& c : cases) {
    check(c);
    EXPECT_EQ(get_error_class(), kClassSemantic) << c.text;
  }
}

TEST_F(SemanticTest, UnitsTakeOnlyANamedConstant) {
  EXPECT_EQ(run("\nunits = mm"), Messages{});
  EXPECT_EQ(units_value(), 2);

  // The message names the value's line.
  EXPECT_EQ(run("\nunits =\n2"), Messages{msg(kMsgUnitsNotConstant, 3)});
  EXPECT_EQ(units_value(), 0);

  // points is out of range but still recorded; a later assignment replaces
  // an earlier one.
  EXPECT_EQ(run("units = feet\nunits = points"), Messages{msg(kMsgAboveRange, 2, "units")});
  EXPECT_EQ(units_value(), 7);

  // The rule is applied before the value is analysed, at the value's line:
  // the sum is made on line 5, when stop is read; its left operand stands on
  // line 3.
  EXPECT_EQ(run("\nunits =\n1 + 'a'\n\nstop"),
            (Messages{msg(kMsgUnitsNotConstant, 5), msg(kMsgArithmeticOperand, 3)}));
}

TEST_F(SemanticTest, EndcapRefusesTwoBeforeTheValueIsChecked) {
  // The messages name the value's line. A constant that truncates to 2 is
  // refused too; a value that is not constant is left to the running table.
  const TableCase cases[] = {
      {"endcap =\n\n\nmiter", {msg(kMsgEndcapTwo, 4, "endcap")}, ""},
      {"endcap = circle", {}, ""},
      {"endcap =\n2.9", {msg(kMsgEndcapTwo, 2, "endcap")}, ""},
      {"endcap = 2 * weight", {}, ""},
  };
  for (const TableCase& c : cases) check(c);
}

// ---- Conditions and operators ------------------------------------------------------

TEST_F(SemanticTest, IfConditionMustBeInt) {
  // The if is made when its endif is read, on line 5.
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
    std::string text = std::string("if (") + c.condition + ") then\n  stop\nelse\n  stop\nendif";
    EXPECT_EQ(run(text), c.expected) << c.condition;
  }
}

TEST_F(SemanticTest, StringSumBecomesConcatenation) {
  // cellname is read-only, but the value is checked first.
  EXPECT_EQ(run("cellname = 'a' + 'b'"),
            Messages{msg(kMsgVariableNotAssignable, 1, "cellname")});
  EXPECT_EQ(types(), "{(=_x cellname (cat_s 'a' 'b'))}");

  // The operator's message names its left operand's line; the result counts
  // as int, which characters cannot take.
  EXPECT_EQ(run("characters =\n\n'a' -\n'b'"),
            (Messages{msg(kMsgArithmeticOperand, 3), msg(kMsgTypeMismatch, 1)}));
  EXPECT_EQ(types(), "{(=_x characters (-_i 'a' 'b'))}");
}

TEST_F(SemanticTest, BinaryOperatorsRecordTypesAndConversions) {
  // Each expression is the condition of an if: its left operand stands on
  // line 2, where operand messages point; the if is made on line 5, when its
  // endif is read. A comparison or logical operator yields int for the if;
  // arithmetic that is not int meets the condition check too. 3: is a
  // distance, 300 positional units.
  struct Case {
    const char* condition;  // its left operand, a line end, the rest
    const char* types;      // the condition as analysis leaves it
    Messages expected;
  };
  const Case cases[] = {
      {"level .ge.\n2.5", "(.ge._r (i>r level) 2.5r)", {}},
      {"3: .eq.\nlevel", "(.eq._wu wu300 (i>wu level))", {}},
      {"2.5 .lt.\n3:", "(.lt._wu (r>wu 2.5r) wu300)", {}},
      {"'s' .ne.\n's'", "(.ne._s 's' 's')", {}},
      {"level .eq.\n's'", "(.eq._x level 's')", {msg(kMsgTypeMismatch, 2)}},
      {"level *\n2.5", "(*_r (i>r level) 2.5r)", {msg(kMsgIfConditionNotInt, 5)}},
      {"3: /\n2.5", "(/_wu wu300 (r>wu 2.5r))", {msg(kMsgIfConditionNotInt, 5)}},
      {"'s' *\n's'", "(*_i 's' 's')", {msg(kMsgArithmeticOperand, 2)}},
      {"level +\n's'", "(+_i level 's')", {msg(kMsgArithmeticOperand, 2)}},
      // The logical operators record nothing.
      {"level .and.\nlevel", "(.and._i level level)", {}},
      {"level .or.\n2.5", "(.or._i level 2.5r)", {msg(kMsgLogicalOperand, 2)}},
      {"'s' .and.\nlevel", "(.and._i 's' level)", {msg(kMsgLogicalOperand, 2)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("if (\n" + std::string(c.condition) + ") then\n  stop\nendif"), c.expected)
        << c.condition;
    EXPECT_EQ(types(), "{(if " + std::string(c.types) + " {stop})}") << c.condition;
  }
}

TEST_F(SemanticTest, UnaryOperatorsCheckTheirOperand) {
  // The operand stands on line 2. After a number or after "-" the parser
  // reads on before it makes the operator, so that is made on line 4, when
  // stop is read, and its message names that line; a .not. before a string
  // is made at once, on line 2. The assignment's messages name its
  // variable's line, 1.
  const TableCase cases[] = {
      {"scale =\n- 2.5\n\nstop", {}, "{(=_r scale (neg_r 2.5r)) stop}"},
      {"characters =\n- 's'\n\nstop", {msg(kMsgArithmeticOperand, 4)},
       "{(=_s characters (neg_s 's')) stop}"},
      // .not. gives int: scale takes it as real, characters not at all.
      {"scale =\n.not. 2.5\n\nstop", {msg(kMsgLogicalOperand, 4)},
       "{(=_r scale (i>r (.not._i 2.5r))) stop}"},
      {"characters =\n.not. 's'\n\nstop", {msg(kMsgLogicalOperand, 2), msg(kMsgTypeMismatch, 1)},
       "{(=_x characters (.not._i 's')) stop}"},
  };
  for (const TableCase& c : cases) check(c);
}

// ---- Switch, case and membership ---------------------------------------------------

TEST_F(SemanticTest, CaseValuesMustFitTheSwitchType) {
  // A case is made when the next clause begins, and takes that line. Every
  // case records the switch's type; a range works in its bounds' common type.
  const TableCase cases[] = {
      {"switch (cellname)\n"
       "case 'A' ?\n"
       "  stop\n"
       "case 1 ?\n"
       "  stop\n"
       "case 1 - 3 ?\n"
       "  stop\n"
       "default ?\n"
       "  stop\n"
       "endswitch",
       {msg(kMsgTypeMismatch, 6), msg(kMsgTypeMismatch, 8)},
       "{(switch cellname {(case_s 'A' {stop}) (case_s 1 {stop}) (case_s (.._i 1 3) {stop})"
       " (default {stop})})}"},
      {"switch (level) case 1 - 2.5 ? stop endswitch", {},
       "{(switch level {(case_i (.._r (i>r 1) 2.5r) {stop})})}"},
  };
  for (const TableCase& c : cases) {
    check(c);
    EXPECT_EQ(node_stack_depth(), 0) << c.text;
  }
}

TEST_F(SemanticTest, MembershipTestsEachElementOnceAndKeepsTheSwitchType) {
  // The membership test is made when its closing parenthesis is read, on
  // line 6; 'x' on line 4 is the one element that does not fit.
  Messages printed = run("switch (1.5)\n"
                         "case 1 ?\n"
                         "  if (level .ni. 1-3,\n"
                         "      'x',\n"
                         "      5\n"
                         "     ) then\n"
                         "    stop\n"
                         "  endif\n"
                         "case 5: ?\n"
                         "  stop\n"
                         "endswitch");
  EXPECT_EQ(printed, Messages{msg(kMsgListElementType, 6)});
  EXPECT_EQ(types(),
            "{(switch 1.5r {(case_r 1 {(if (.ni._i level [(.._i 1 3) 'x' 5]) {stop})})"
            " (case_r wu500 {stop})})}");
  EXPECT_EQ(node_stack_depth(), 0);
}

TEST_F(SemanticTest, VariableMayNotStandAsTheList) {
  // The tested value stands on line 1, the list on line 2; the membership
  // test is made with its list, as soon as the variable is read, on line 2.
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
       {msg(kMsgVariableAsList, 2, "aperture"), msg(kMsgVariableNotReadable, 2, "aperture")}},
  };
  for (const Case& c : cases) {
    std::string text =
        std::string("if (") + c.tested + " .in.\n" + c.list + "\n) then stop endif";
    EXPECT_EQ(run(text), c.expected) << c.tested << " .in. " << c.list;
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
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(SemanticTest, ParsedTablesCarryHeaderFacts) {
  EXPECT_EQ(run("units = mm\nif (level .eq. 3) then\n  priority = 5\nendif"), Messages{});
  EXPECT_EQ(units_value(), 2);
  EXPECT_EQ(priority_assigned(), 1);
  EXPECT_EQ(run("units = cm\nunits = feet\nweight = 1"), Messages{});
  EXPECT_EQ(units_value(), 5);
  EXPECT_EQ(priority_assigned(), 0);
}

// ---- Walk order and depth ------------------------------------------------------

TEST_F(SemanticTest, MessagesFollowTheOrderOfTheTree) {
  // Messages come in tree order, not line order: the if is made on line 6,
  // when its endif is read, and reports before its then part.
  Messages printed = run("angle = 1 + 'a'\n"
                         "if ('c') then\n"
                         "  weight = 99\n"
                         "else\n"
                         "  stop\n"
                         "endif\n"
                         "weight = -.not. 1.5 stop\n");
  EXPECT_EQ(printed, (Messages{
                         msg(kMsgArithmeticOperand, 1),
                         msg(kMsgVariableNotAssignable, 1, "angle"),
                         msg(kMsgIfConditionNotInt, 6),
                         msg(kMsgAboveRange, 3, "weight"),
                         msg(kMsgLogicalOperand, 7),
                     }));
  EXPECT_EQ(get_error_class(), kClassSemantic);
  EXPECT_EQ(node_stack_depth(), 0);
}

// A chain of additions nests as deep as it is long, and a chain of
// negations as deep as the parser's stack allows; neither the walk nor the
// constant evaluator may recurse on them.
TEST_F(SemanticTest, DeepChainsAreCheckedWithoutRecursion) {
  constexpr std::int32_t kTerms = 200000;
  constexpr std::int32_t kNegations = kParseStackSize - 100;
  std::string text = "weight = 1";  // over the range
  for (std::int32_t i = 1; i < kTerms; ++i) text += "+1";
  text += "\npriority = " + std::string(kNegations, '-') + "1.5";
  Messages printed = run(text);
  EXPECT_EQ(printed, Messages{msg(kMsgAboveRange, 1, "weight")});

  std::int32_t is_constant = 0;
  EXPECT_EQ(constant_value(tree_text::assigned_value(root_, 0), &is_constant), kTerms);
  EXPECT_EQ(is_constant, 1);
  EXPECT_EQ(constant_value(tree_text::assigned_value(root_, 1), &is_constant),
            kNegations % 2 == 0 ? 1.5 : -1.5);
  EXPECT_EQ(is_constant, 1);

  std::string expected = "{(=_i weight ";
  for (std::int32_t i = 1; i < kTerms; ++i) expected += "(+_i ";
  expected += "1";
  for (std::int32_t i = 1; i < kTerms; ++i) expected += " 1)";
  expected += ") (=_i priority (r>i ";
  for (std::int32_t i = 0; i < kNegations; ++i) expected += "(neg_r ";
  expected += "1.5r" + std::string(kNegations, ')') + "))}";
  tree_text::expect_long_text(types(), expected);
  EXPECT_EQ(node_stack_depth(), 0);
}

}  // namespace
