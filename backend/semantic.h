#ifndef TABVET_BACKEND_SEMANTIC_H_
#define TABVET_BACKEND_SEMANTIC_H_

#include <cstdint>

#include "frontend/language_tables.h"

// Semantic analysis: gives every expression of a parsed pen table a value
// type, checks conditions, assignments, operators, switch/case pairs and
// membership lists against the type rules and the predefined variable table,
// and records through the node setters of frontend/syntax_tree.h the types
// and conversion codes the code generator and the assembly listing read back:
//
//   Assign    target_type (kNoType when no writable type takes the value) and
//             the value's conversion to it
//   BinaryOp  common_type (the type the operator works in, its result for
//             arithmetic) and the conversion of each operand; a sum of two
//             strings becomes Op::Concatenate
//   UnaryOp   operand_type of a negation
//   ListOp    tested_type
//   Case      switch_type, the type of the enclosing switch's selector
//
// It also records the two facts the compiled file header carries: whether
// `priority` is assigned anywhere and the units named by an assignment to
// `units`. Every problem is a class-4 message; the walk goes on after it.
// While the tree records node ranges, each message names the range of the
// node it is about: an assignment's variable for a value out of its range or
// a variable that cannot be assigned, the assigned value for a type that
// does not fit it or a units or endcap value, the operator's expression for
// its operands, the condition of an if, the value of a case, the list
// member of a membership test, the variable that cannot be read.

// binary_types and assign_type return kNoType (language_tables.h) for a pair
// of types that cannot be brought together; an Assign whose value fits no
// type records it as its target type.

/// Checks and annotates the tree under root (the root Compound), reporting
/// every semantic error through report_error (class 4). Resets the header
/// facts first and empties the node stack, which holds the pending value
/// types of the walk. Runs without recursion, so trees of any depth are
/// fine. Fails only when memory runs out: report_error(0x0DF28064) then
/// aborts the compile.
void analyze(std::int32_t root);

/// 1 when the last analyze saw an assignment to `priority` anywhere in the
/// tree (whether or not it would run), else 0.
std::int32_t priority_assigned();

/// The value of the named constant in the last assignment to `units` in
/// tree order, or 0 when there was none.
std::int32_t units_value();

/// Evaluates node as a compile-time constant. Returns its value and sets
/// *is_constant to 1, or returns 0.0 and sets *is_constant to 0 when the
/// expression reads a variable, holds a string, series, concatenation,
/// range or membership test, or divides by zero. Never recurses.
double constant_value(std::int32_t node, std::int32_t* is_constant);

/// The common type of a binary operator whose operands have the types
/// left_type and right_type, with the conversion code each operand needs to
/// reach it in *conv_right and *conv_left (kConvNone when it needs none).
/// Returns kNoType, with both codes kConvNone, for an invalid pair or a type
/// outside 0..4.
std::int32_t binary_types(std::int32_t right_type, std::int32_t left_type,
                          std::int32_t* conv_right, std::int32_t* conv_left);

/// Whether a value of from_type can be made into to_type: returns to_type and
/// sets *conv to the conversion code (kConvNone for equal types), or returns
/// kNoType with *conv set to kConvNone for an invalid pair.
std::int32_t assign_type(std::int32_t from_type, std::int32_t to_type, std::int32_t* conv);

/// Sets the header facts back to 0 and releases the walk's storage; the
/// compile driver calls it in its clean-up.
void reset_semantic();

#endif  // TABVET_BACKEND_SEMANTIC_H_
