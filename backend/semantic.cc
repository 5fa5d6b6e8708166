#include "backend/semantic.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"

namespace {

// A pair of value types that no rule brings together.
constexpr std::int32_t kInvalid = -1;

// One cell of the operand table: the common type of a binary operator's two
// operands and the conversion each operand needs to reach it.
struct OperandRule {
  std::int32_t common;      // common type, or kInvalid
  std::int32_t conv_left;   // conversion code for the left operand
  std::int32_t conv_right;  // conversion code for the right operand
};

// Rows are the left operand's type, columns the right one's (ORDER VALUE
// TYPES). wu wins over real and real over int, whichever side they are on.
constexpr OperandRule kOperandTable[kValueTypeCount][kValueTypeCount] = {
    // left int
    {{kTypeInt, kConvNone, kConvNone},
     {kTypeReal, kConvIntToReal, kConvNone},
     {kTypeWu, kConvIntToWu, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone}},
    // left real
    {{kTypeReal, kConvNone, kConvIntToReal},
     {kTypeReal, kConvNone, kConvNone},
     {kTypeWu, kConvRealToWu, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone}},
    // left wu
    {{kTypeWu, kConvNone, kConvIntToWu},
     {kTypeWu, kConvNone, kConvRealToWu},
     {kTypeWu, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone}},
    // left string
    {{kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kTypeString, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone}},
    // left series
    {{kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kInvalid, kConvNone, kConvNone},
     {kTypeSeries, kConvNone, kConvNone}},
};

// The conversion that makes a value of the row's type into the column's type,
// or kInvalid (ORDER VALUE TYPES on both axes). Numbers convert among
// themselves; strings and series only stay what they are.
constexpr std::int32_t kAssignTable[kValueTypeCount][kValueTypeCount] = {
    // to:  int            real            wu             string     series
    {kConvNone,     kConvIntToReal, kConvIntToWu,  kInvalid,  kInvalid},   // from int
    {kConvRealToInt, kConvNone,     kConvRealToWu, kInvalid,  kInvalid},   // from real
    {kConvWuToInt,  kConvWuToReal,  kConvNone,     kInvalid,  kInvalid},   // from wu
    {kInvalid,      kInvalid,       kInvalid,      kConvNone, kInvalid},   // from string
    {kInvalid,      kInvalid,       kInvalid,      kInvalid,  kConvNone},  // from series
};

// One pending node of the analysis walk. The walk runs on an explicit stack
// because a long chain of operators nests as deep as it is long; a frame is
// revisited after each child it hands on, and its step says how far it got.
struct WalkFrame {
  std::int32_t node;        // the node being analysed
  std::int32_t step;        // how far its analysis has got (0: not started)
  std::int32_t type;        // the switch type handed to cases; a test's tested type
  std::int32_t cursor;      // next list member to visit, -1 at the end
  std::int32_t expression;  // 1: the node yields a value type on the node stack
};

// One pending node of the constant evaluator.
struct ConstFrame {
  std::int32_t node;  // the expression being evaluated
  std::int32_t step;  // operands handed on so far
};

// Semantic analysis state for one compile.
struct SemanticState {
  std::int32_t priority_assigned = 0;   // 1 once any assignment to priority is seen
  std::int32_t units_value = 0;         // constant of the last assignment to units
  std::vector<WalkFrame> walk;          // pending nodes of the analysis, innermost last
  std::vector<ConstFrame> const_walk;   // pending nodes of the constant evaluator
  std::vector<double> const_values;     // operand values of the constant evaluator
};

SemanticState state;

bool is_value_type(std::int32_t type) {
  return type >= kTypeInt && type < kValueTypeCount;
}

bool is_variable(std::int32_t variable) {
  return variable >= 0 && variable < kVariableCount;
}

bool is_constant_index(std::int32_t constant) {
  return constant >= 0 && constant < kConstantCount;
}

// The line of node, or fallback when there is no node.
std::int32_t line_of(std::int32_t node, std::int32_t fallback) {
  return node >= 0 ? node_line(node) : fallback;
}

// The line of a child node, or of its parent when the child is missing.
std::int32_t child_line(std::int32_t child, std::int32_t parent) {
  return node_line(child >= 0 ? child : parent);
}

// Reports message at line (with its text, if it takes one) about node: the
// node's range of the source goes with it when the tree records ranges.
void report_about(std::int32_t node, std::uint32_t message, std::int32_t line,
                  const char* text = nullptr) {
  SourceRange range;
  if (node_range(node, &range)) set_error_range(range.start, range.end);
  report_error(message, line, text);
}

// What a value of each type is, for the details of a compile in memory
// (ORDER VALUE TYPES).
constexpr const char* kTypePhrases[kValueTypeCount] = {
    "an integer", "a real", "a length in working units", "a string", "a series"};

// The phrase of type; a type outside the table is a value that cannot be read.
std::string type_phrase(std::int32_t type) {
  return type >= kTypeInt && type < kValueTypeCount ? kTypePhrases[type] : "a value that cannot be read";
}

// Sets the detail of a comparison of left_type with right_type that does not
// match, when the compile runs in memory.
void explain_comparison(const char* left, std::int32_t left_type, const char* right, std::int32_t right_type) {
  if (!node_ranges_recorded()) return;
  set_error_detail(std::string(left) + " is " + type_phrase(left_type) + "; " + right + " is " +
                   type_phrase(right_type));
}

// Sets the detail of a value of value_type assigned to variable, which takes
// none of that type, when the compile runs in memory: the types it takes.
void explain_assignment(std::int32_t variable, std::int32_t value_type) {
  if (!node_ranges_recorded()) return;
  std::string takes;
  std::int32_t count = 0;
  for (std::int32_t type = kTypeInt; type < kValueTypeCount; ++type)
    count += var_is_writable(variable, type);
  std::int32_t listed = 0;
  for (std::int32_t type = kTypeInt; type < kValueTypeCount; ++type) {
    if (!var_is_writable(variable, type)) continue;
    ++listed;
    if (listed > 1) takes += listed == count ? " or " : ", ";
    takes += type_phrase(type);
  }
  set_error_detail("\"" + std::string(var_name(variable)) + (count == 1 ? "\" is " : "\" takes ") + takes +
                   "; the value is " + type_phrase(value_type));
}

// Sets the detail of a constant assigned to variable outside its range,
// when the compile runs in memory: the value and the range.
void explain_range(std::int32_t variable, double value) {
  if (!node_ranges_recorded()) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  set_error_detail("\"" + std::string(var_name(variable)) + "\" takes " + std::to_string(var_range_min(variable)) +
                   " to " + std::to_string(var_range_max(variable)) + "; the value is " + text);
}

// Hands node to the walk as an expression; a missing operand counts as int
// so that its parent still finds a type on the node stack.
void enter_expression(std::int32_t node) {
  if (node < 0) {
    push_node(kTypeInt);
    return;
  }
  state.walk.push_back({node, 0, kInvalid, -1, 1});
}

// Hands node to the walk as a statement (or a list of them), with the type a
// Case among them compares its value with.
void enter_statement(std::int32_t node, std::int32_t switch_type) {
  if (node < 0) return;
  state.walk.push_back({node, 0, switch_type, -1, 0});
}

// Finishes the top frame; an expression leaves its type on the node stack.
void finish(std::int32_t type) {
  bool expression = state.walk.back().expression != 0;
  state.walk.pop_back();
  if (expression) push_node(type);
}

// Records a binary operator's types and returns its result type, reporting
// operands the operator does not take at the line of the left operand.
std::int32_t check_binary(std::int32_t index, std::int32_t left_type, std::int32_t right_type) {
  SyntaxNode node = get_node(index);
  std::int32_t line = child_line(node.left(), index);
  std::int32_t conv_left = kConvNone;
  std::int32_t conv_right = kConvNone;
  std::int32_t common = binary_types(right_type, left_type, &conv_right, &conv_left);
  std::int32_t result = kTypeInt;   // the type the operator yields
  std::int32_t works_in = kTypeInt; // the type it works in: its operands' common type
  switch (node.op()) {
    case Op::Ge:
    case Op::Le:
    case Op::Gt:
    case Op::Lt:
    case Op::Eq:
    case Op::Ne:
      if (common == kNoType) {
        explain_comparison("the left side", left_type, "the right side", right_type);
        report_about(index, kMsgTypeMismatch, line);
      }
      works_in = common;
      break;
    case Op::Or:
    case Op::And:
      if (left_type != kTypeInt || right_type != kTypeInt) report_about(index, kMsgLogicalOperand, line);
      return kTypeInt;
    case Op::Add:
    case Op::Concatenate:
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
    case Op::Range: {
      bool is_sum = node.op() == Op::Add || node.op() == Op::Concatenate;
      if (common == kTypeString && is_sum) {
        get_node(index).set_op(Op::Concatenate);
        result = kTypeString;
      } else if (common == kNoType || common == kTypeString || common == kTypeSeries) {
        report_about(index, kMsgArithmeticOperand, line);
      } else {
        result = common;
      }
      works_in = result;
      break;
    }
    default:
      return kTypeInt;
  }
  get_node(index).set_binary_types(works_in, conv_left, conv_right);
  return result;
}

// The special rules of an assignment to variable, applied before its value
// is analysed; the messages name the line of the value.
void apply_assignment_rules(std::int32_t variable, std::int32_t value, std::int32_t var_line) {
  std::int32_t value_line = line_of(value, var_line);
  if (variable == kVarPriority) state.priority_assigned = 1;
  if (variable == kVarUnits) {
    if (value >= 0 && get_node(value).kind() == NodeKind::Constant &&
        is_constant_index(get_node(value).constant())) {
      state.units_value = const_value(get_node(value).constant());
    } else {
      report_about(value, kMsgUnitsNotConstant, value_line);
    }
  }
  if (variable == kVarEndcap) {
    // endcap takes 0..3, but never 2 (the constant miter).
    std::int32_t is_constant = 0;
    double cap = constant_value(value, &is_constant);
    if (is_constant && std::trunc(cap) == 2.0) {
      report_about(value, kMsgEndcapTwo, value_line, var_name(variable));
    }
  }
}

// Checks an assigned value of type value_type against the variable's range
// and writable types, and records the target type and conversion.
void check_assignment(std::int32_t index, std::int32_t variable, std::int32_t var_line,
                      std::int32_t value_type) {
  std::int32_t value = get_node(index).value();
  std::int32_t target_node = get_node(index).target();
  if (var_has_range(variable)) {
    std::int32_t is_constant = 0;
    double assigned = constant_value(value, &is_constant);
    if (is_constant) {
      // Compared as doubles: a truncated value outside the 32-bit range is
      // simply below or above every range.
      double n = std::trunc(assigned);
      if (n < var_range_min(variable)) {
        explain_range(variable, n);
        report_about(target_node, kMsgBelowRange, var_line, var_name(variable));
      } else if (n > var_range_max(variable)) {
        explain_range(variable, n);
        report_about(target_node, kMsgAboveRange, var_line, var_name(variable));
      }
    }
  }
  // The first writable type that takes the value wins (ORDER VALUE TYPES), so
  // a string assigned to color goes to its string property.
  bool writable = false;
  std::int32_t target = kNoType;
  std::int32_t conv = kConvNone;
  for (std::int32_t type = kTypeInt; type < kValueTypeCount; ++type) {
    if (!var_is_writable(variable, type)) continue;
    writable = true;
    std::int32_t type_conv = kConvNone;
    if (assign_type(value_type, type, &type_conv) != kNoType) {
      target = type;
      conv = type_conv;
      break;
    }
  }
  if (!writable) {
    report_about(target_node, kMsgVariableNotAssignable, var_line, var_name(variable));
  } else if (target == kNoType) {
    explain_assignment(variable, value_type);
    report_about(value, kMsgTypeMismatch, var_line);
  }
  get_node(index).set_assign_types(target, conv);
}

// Advances the top frame of the walk by one step. Every message comes out in
// the order a recursive walk (statements in order, operands left to right)
// would print it.
void step_walk() {
  WalkFrame frame = state.walk.back();
  WalkFrame& top = state.walk.back();  // valid only until the next push
  SyntaxNode node = get_node(frame.node);
  switch (node.kind()) {
    case NodeKind::Compound:
      if (frame.step == 0) {
        top.step = 1;
        top.cursor = node.first_member();
        return;
      }
      if (frame.cursor < 0) {
        finish(kTypeInt);
        return;
      }
      top.cursor = get_node(frame.cursor).next_member();
      enter_statement(frame.cursor, frame.type);
      return;

    case NodeKind::If:
    case NodeKind::IfElse:
      if (frame.step == 0) {
        top.step = 1;
        enter_expression(node.condition());
      } else if (frame.step == 1) {
        if (pop_node() != kTypeInt)
          report_about(node.condition(), kMsgIfConditionNotInt, node_line(frame.node));
        top.step = 2;
        enter_statement(node.then_part(), frame.type);
      } else if (frame.step == 2 && node.kind() == NodeKind::IfElse) {
        top.step = 3;
        enter_statement(node.else_part(), frame.type);
      } else {
        finish(kTypeInt);
      }
      return;

    case NodeKind::Switch:
      if (frame.step == 0) {
        top.step = 1;
        enter_expression(node.selector());
      } else if (frame.step == 1) {
        // The switch type stays on the node stack while the cases run.
        std::int32_t switch_type = pop_node();
        push_node(switch_type);
        state.walk.back().step = 2;
        enter_statement(node.cases(), switch_type);
      } else {
        pop_node();
        finish(kTypeInt);
      }
      return;

    case NodeKind::Case:
      if (frame.step == 0) {
        top.step = 1;
        enter_expression(node.case_value());
      } else if (frame.step == 1) {
        std::int32_t conv = kConvNone;
        std::int32_t case_type = pop_node();
        if (assign_type(case_type, frame.type, &conv) == kNoType) {
          explain_comparison("the switch value", frame.type, "the case value", case_type);
          report_about(node.case_value(), kMsgTypeMismatch, node_line(frame.node));
        }
        get_node(frame.node).set_switch_type(frame.type);
        state.walk.back().step = 2;
        enter_statement(node.body(), frame.type);
      } else {
        finish(kTypeInt);
      }
      return;

    case NodeKind::Default:
      if (frame.step == 0) {
        top.step = 1;
        enter_statement(node.body(), frame.type);
      } else {
        finish(kTypeInt);
      }
      return;

    case NodeKind::Assign: {
      std::int32_t variable = node.target() >= 0 ? get_node(node.target()).variable() : kInvalid;
      std::int32_t var_line = child_line(node.target(), frame.node);
      if (frame.step == 0) {
        if (is_variable(variable)) apply_assignment_rules(variable, node.value(), var_line);
        state.walk.back().step = 1;
        enter_expression(node.value());
      } else {
        std::int32_t value_type = pop_node();
        if (is_variable(variable)) check_assignment(frame.node, variable, var_line, value_type);
        finish(kTypeInt);
      }
      return;
    }

    case NodeKind::Constant:
    case NodeKind::Integer:
      finish(kTypeInt);
      return;
    case NodeKind::Real:
      finish(kTypeReal);
      return;
    case NodeKind::WorkingUnits:
      finish(kTypeWu);
      return;
    case NodeKind::String:
      finish(kTypeString);
      return;
    case NodeKind::Series:
      finish(kTypeSeries);
      return;

    case NodeKind::Variable: {
      std::int32_t type = is_variable(node.variable()) ? var_read_type(node.variable()) : kTypeInt;
      if (type == kNoType) {
        report_about(frame.node, kMsgVariableNotReadable, node_line(frame.node), var_name(node.variable()));
        type = kTypeInt;
      }
      finish(type);
      return;
    }

    case NodeKind::BinaryOp:
      if (frame.step == 0) {
        top.step = 1;
        enter_expression(node.left());
      } else if (frame.step == 1) {
        top.step = 2;
        enter_expression(node.right());
      } else {
        std::int32_t right_type = pop_node();
        std::int32_t left_type = pop_node();
        finish(check_binary(frame.node, left_type, right_type));
      }
      return;

    case NodeKind::UnaryOp:
      if (frame.step == 0) {
        top.step = 1;
        enter_expression(node.operand());
        return;
      }
      {
        std::int32_t type = pop_node();
        if (node.op() == Op::Negate) {
          if (type != kTypeInt && type != kTypeReal && type != kTypeWu) {
            report_about(frame.node, kMsgArithmeticOperand, node_line(frame.node));
          }
          get_node(frame.node).set_operand_type(type);
          finish(type);
        } else {
          if (type != kTypeInt) report_about(frame.node, kMsgLogicalOperand, node_line(frame.node));
          finish(kTypeInt);
        }
      }
      return;

    case NodeKind::ListOp:
      if (frame.step == 0) {
        top.step = 1;
        enter_expression(node.tested());
      } else if (frame.step == 1) {
        top.type = pop_node();
        top.step = 2;
        top.cursor = node.value_list() >= 0 ? get_node(node.value_list()).first_member() : -1;
        if (top.cursor >= 0) {
          SyntaxNode first = get_node(top.cursor);
          if (first.kind() == NodeKind::Variable && is_variable(first.variable()) &&
              var_list_flag(first.variable()) == 0) {
            report_about(top.cursor, kMsgVariableAsList, node_line(frame.node), var_name(first.variable()));
          }
        }
      } else if (frame.step == 2) {
        if (frame.cursor < 0) {
          get_node(frame.node).set_tested_type(frame.type);
          finish(kTypeInt);
          return;
        }
        // The cursor stays on the member until it is checked, so that the
        // message can name it.
        top.step = 3;
        enter_expression(frame.cursor);
      } else {
        std::int32_t conv = kConvNone;
        if (assign_type(pop_node(), frame.type, &conv) == kNoType) {
          report_about(frame.cursor, kMsgListElementType, node_line(frame.node));
        }
        WalkFrame& list = state.walk.back();
        list.cursor = get_node(frame.cursor).next_member();
        list.step = 2;
      }
      return;

    default:
      // Stop needs no check; a node of no other kind stands in a tree the
      // parser made, but a stray one still yields int as an expression.
      finish(kTypeInt);
      return;
  }
}

// Evaluates the tree under node on the explicit stacks of the state; false
// when some part of it is not constant.
bool evaluate(std::int32_t root, double* result) {
  std::vector<ConstFrame>& walk = state.const_walk;
  std::vector<double>& values = state.const_values;
  walk.clear();
  values.clear();
  if (root < 0) return false;
  walk.push_back({root, 0});
  while (!walk.empty()) {
    ConstFrame frame = walk.back();
    SyntaxNode node = get_node(frame.node);
    switch (node.kind()) {
      case NodeKind::Constant:
        if (!is_constant_index(node.constant())) return false;
        values.push_back(const_value(node.constant()));
        walk.pop_back();
        continue;
      case NodeKind::Integer:
        values.push_back(node.integer_value());
        walk.pop_back();
        continue;
      case NodeKind::WorkingUnits:
        values.push_back(node.positional_units());
        walk.pop_back();
        continue;
      case NodeKind::Real:
        values.push_back(node.real_value());
        walk.pop_back();
        continue;
      case NodeKind::UnaryOp:
        if (node.op() != Op::Negate && node.op() != Op::Not) return false;
        if (frame.step == 0) {
          if (node.operand() < 0) return false;
          walk.back().step = 1;
          walk.push_back({node.operand(), 0});
          continue;
        }
        {
          double operand = values.back();
          values.back() = node.op() == Op::Negate ? -operand
                                                  : (std::trunc(operand) == 0.0 ? 1.0 : 0.0);
        }
        walk.pop_back();
        continue;
      case NodeKind::BinaryOp:
        if (node.op() > Op::Divide) return false;
        if (frame.step < 2) {
          std::int32_t operand = frame.step == 0 ? node.left() : node.right();
          if (operand < 0) return false;
          walk.back().step = frame.step + 1;
          walk.push_back({operand, 0});
          continue;
        }
        {
          double right = values.back();
          values.pop_back();
          double left = values.back();
          double value = 0.0;
          switch (node.op()) {
            case Op::Ge: value = left >= right; break;
            case Op::Le: value = left <= right; break;
            case Op::Gt: value = left > right; break;
            case Op::Lt: value = left < right; break;
            case Op::Eq: value = left == right; break;
            case Op::Ne: value = left != right; break;
            case Op::Or: value = std::trunc(left) != 0.0 || std::trunc(right) != 0.0; break;
            case Op::And: value = std::trunc(left) != 0.0 && std::trunc(right) != 0.0; break;
            case Op::Add: value = left + right; break;
            case Op::Subtract: value = left - right; break;
            case Op::Multiply: value = left * right; break;
            default:
              // A division by zero is left to the running table; it makes the
              // expression not constant, so no range check sees it.
              if (right == 0.0) return false;
              value = left / right;
              break;
          }
          values.back() = value;
        }
        walk.pop_back();
        continue;
      default:
        return false;
    }
  }
  *result = values.back();
  return true;
}

// Turns a failed allocation of the walk's own stacks into the compiler's
// out-of-memory message, which aborts the compile.
[[noreturn]] void report_out_of_memory() {
  report_error(kMsgOutOfMemory);
  throw CompileAbort{kClassOutOfMemory};  // report_error does not return for class 2
}

}  // namespace

void analyze(std::int32_t root) {
  state.priority_assigned = 0;
  state.units_value = 0;
  state.walk.clear();
  reset_node_stack();
  try {
    enter_statement(root, kInvalid);
    while (!state.walk.empty()) step_walk();
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
  }
}

std::int32_t priority_assigned() { return state.priority_assigned; }

std::int32_t units_value() { return state.units_value; }

double constant_value(std::int32_t node, std::int32_t* is_constant) {
  double value = 0.0;
  bool constant = false;
  try {
    constant = evaluate(node, &value);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
  }
  *is_constant = constant ? 1 : 0;
  return constant ? value : 0.0;
}

std::int32_t binary_types(std::int32_t right_type, std::int32_t left_type,
                          std::int32_t* conv_right, std::int32_t* conv_left) {
  *conv_right = kConvNone;
  *conv_left = kConvNone;
  if (!is_value_type(left_type) || !is_value_type(right_type)) return kNoType;
  const OperandRule& rule = kOperandTable[left_type][right_type];
  if (rule.common == kInvalid) return kNoType;
  *conv_right = rule.conv_right;
  *conv_left = rule.conv_left;
  return rule.common;
}

std::int32_t assign_type(std::int32_t from_type, std::int32_t to_type, std::int32_t* conv) {
  *conv = kConvNone;
  if (!is_value_type(from_type) || !is_value_type(to_type)) return kNoType;
  std::int32_t code = kAssignTable[from_type][to_type];
  if (code == kInvalid) return kNoType;
  *conv = code;
  return to_type;
}

void reset_semantic() {
  state.priority_assigned = 0;
  state.units_value = 0;
  std::vector<WalkFrame>().swap(state.walk);
  std::vector<ConstFrame>().swap(state.const_walk);
  std::vector<double>().swap(state.const_values);
}
