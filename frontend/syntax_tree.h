#ifndef TABVET_FRONTEND_SYNTAX_TREE_H_
#define TABVET_FRONTEND_SYNTAX_TREE_H_

#include <cstddef>
#include <cstdint>

#include "frontend/language_tables.h"  // kStringPoolCount, kSeriesPoolCount

// The syntax tree and the literal pools of one compile.
//
// The parser builds the tree bottom-up: each reduction that stands for a
// piece of the language makes one node, which takes its children off the node
// stack and is pushed there itself. Every node lives in one growable pool and
// is named by its index, so later passes annotate nodes in place and link
// them by index; growing the pool moves the nodes, so never keep a
// SyntaxNode reference across a make_node call.
//
// String literals are interned into one of four string pools and series
// literals stored in one of two series pools; nodes refer to them by pool
// number and index, and the compiled file writer writes the pools out.
//
// Everything here is created on first use within a compile and released by
// the free functions, which the compile driver calls at the end of every
// compile, after a fatal error too. Failed memory requests raise the
// out-of-memory message through report_error, which ends the compile; the
// structures stay consistent so the free functions release everything.

/// One node of the tree, 20 bytes. The slots mean what the node's kind says
/// (see NodeKind). slot1 to slot3 hold indexes and values; slot4 to slot6 hold
/// only the small type and conversion codes analysis writes (-1..6), so they
/// and the kind share one word with the low bits of the node's line, which
/// keeps the pool, the compiler's largest structure, small. The rest of the
/// line lives in a short table beside the pool (read it with node_line): the
/// parser makes nodes as it reads, so lines only grow along the pool and
/// their high bits change once in many thousand lines. A Real keeps its 64-bit
/// value in slot2 and slot3 (read it with node_real_value).
struct SyntaxNode {
  std::int32_t next;            // next member of the node's list, -1 for none; for
                                // Compound and ValueList instead the list's first member
  std::int32_t slot1;           // kind-dependent slots
  std::int32_t slot2;
  std::int32_t slot3;
  std::uint32_t kind : 5;       // NodeKind, 1..22
  std::int32_t slot4 : 4;       // kind-dependent small codes, -8..7
  std::int32_t slot5 : 4;
  std::int32_t slot6 : 4;
  std::uint32_t line_low : 15;  // low bits of the lexer's line when the node was made

  // What the parser made, by meaning (the kinds that have it in brackets).
  std::int32_t first_member() const { return next; }   // Compound, ValueList: first member or kNoNode
  std::int32_t next_member() const { return next; }    // any list member: the next one or kNoNode
  std::int32_t condition() const { return slot1; }     // If, IfElse
  std::int32_t then_part() const { return slot2; }     // If, IfElse: a Compound
  std::int32_t else_part() const { return slot3; }     // IfElse: a Compound
  std::int32_t selector() const { return slot1; }      // Switch: the switched expression
  std::int32_t cases() const { return slot2; }         // Switch: a Compound of Case and Default
  std::int32_t case_value() const { return slot1; }    // Case: a value or a Range BinaryOp
  std::int32_t body() const { return slot2; }          // Case, Default: a Compound
  std::int32_t target() const { return slot1; }        // Assign: its Lvalue
  std::int32_t value() const { return slot2; }         // Assign: the assigned expression
  std::int32_t op() const { return slot1; }            // BinaryOp, UnaryOp, ListOp: an Op
  std::int32_t left() const { return slot2; }          // BinaryOp: left operand
  std::int32_t tested() const { return slot2; }        // ListOp: the value tested
  std::int32_t right() const { return slot3; }         // BinaryOp: right operand
  std::int32_t operand() const { return slot3; }       // UnaryOp
  std::int32_t value_list() const { return slot3; }    // ListOp: a ValueList
  std::int32_t variable() const { return slot1; }      // Variable, Lvalue: index in the variable table
  std::int32_t constant() const { return slot1; }      // Constant: index in the constant table, -1 unknown
  std::int32_t integer_value() const { return slot2; } // Integer
  std::int32_t positional_units() const { return slot2; }  // WorkingUnits
  double real_value() const;                           // Real
  std::int32_t pool() const { return slot2; }          // String, Series: the pool number
  std::int32_t pool_index() const { return slot1; }    // String, Series: index in the pool

  // What semantic analysis adds.
  std::int32_t common_type() const { return slot4; }       // BinaryOp: type the operator works in
  std::int32_t left_conversion() const { return slot5; }   // BinaryOp: conversion of the left operand
  std::int32_t right_conversion() const { return slot6; }  // BinaryOp: conversion of the right operand
  std::int32_t operand_type() const { return slot4; }      // UnaryOp: the negated operand's type
  std::int32_t tested_type() const { return slot4; }       // ListOp: the tested value's type
  std::int32_t switch_type() const { return slot3; }       // Case: the switched expression's type
  std::int32_t target_type() const { return slot3; }       // Assign: the property type written, kNoType
  std::int32_t conversion() const { return slot4; }        // Assign: the value's conversion to it
};
static_assert(sizeof(SyntaxNode) == 20, "a node is five words");

/// Bits of a node's line kept in the node itself.
constexpr int kNodeLineLowBits = 15;

/// Node kinds, and what make_node sets for each.
namespace NodeKind {
constexpr std::int32_t If = 1;            // slot1 condition, slot2 then-list
constexpr std::int32_t IfElse = 2;        // slot1 condition, slot2 then-list, slot3 else-list
constexpr std::int32_t Switch = 3;        // slot1 expression, slot2 case list
constexpr std::int32_t Case = 4;          // slot1 case value, slot2 statements, slot3 = slot4 = 0
constexpr std::int32_t Assign = 5;        // slot1 Lvalue, slot2 value, slot4 0
constexpr std::int32_t Marker = 6;        // opens a list on the node stack; never in the pool
constexpr std::int32_t ListOp = 7;        // slot1 Op::In / Op::Ni, slot2 left, slot3 ValueList
constexpr std::int32_t BinaryOp = 8;      // slot1 operator, slot2 left, slot3 right
constexpr std::int32_t UnaryOp = 9;       // slot1 Op::Negate / Op::Not, slot3 operand
constexpr std::int32_t Compound = 10;     // next: first member
constexpr std::int32_t ValueList = 11;    // next: first member
constexpr std::int32_t Default = 12;      // slot2 statements
constexpr std::int32_t Constant = 13;     // slot1 constant index, -1 for an unknown word
constexpr std::int32_t Stop = 14;         // no slots
constexpr std::int32_t Lvalue = 15;       // slot1 variable index
constexpr std::int32_t Integer = 16;      // slot2 value
constexpr std::int32_t Real = 17;         // slot2 + slot3 value (64-bit float)
constexpr std::int32_t String = 18;       // slot1 index in its pool, slot2 string pool
constexpr std::int32_t Variable = 19;     // slot1 variable index
constexpr std::int32_t Series = 21;       // slot1 index in its pool, slot2 series pool
constexpr std::int32_t WorkingUnits = 22; // slot2 value in positional units
}  // namespace NodeKind

/// Operator codes in slot1 of BinaryOp, UnaryOp and ListOp.
namespace Op {
constexpr std::int32_t Ge = 0;
constexpr std::int32_t Le = 1;
constexpr std::int32_t Gt = 2;
constexpr std::int32_t Lt = 3;
constexpr std::int32_t Eq = 4;
constexpr std::int32_t Ne = 5;
constexpr std::int32_t Or = 6;
constexpr std::int32_t And = 7;
constexpr std::int32_t Add = 8;
constexpr std::int32_t Subtract = 9;
constexpr std::int32_t Multiply = 10;
constexpr std::int32_t Divide = 11;
constexpr std::int32_t Concatenate = 12;  // made by semantic analysis only
constexpr std::int32_t Range = 13;
constexpr std::int32_t Negate = 14;
constexpr std::int32_t Not = 15;
constexpr std::int32_t In = 16;
constexpr std::int32_t Ni = 17;
}  // namespace Op

// Marker values: what kind of list the marker opens. A marker is no node:
// make_node pushes kStackMarker on the node stack and returns it.
constexpr std::int32_t kMarkerStatements = 1;  // a statement or case list
constexpr std::int32_t kMarkerValues = 2;      // the value list of .in. / .ni.

// Flags of a WorkingUnits node's make_node value: which parts were written.
constexpr std::int32_t kUnitsMaster = 1;
constexpr std::int32_t kUnitsSub = 2;
constexpr std::int32_t kUnitsPositional = 4;

constexpr std::int32_t kNoNode = -1;            // "no node" in next and slots
constexpr std::int32_t kStackMarker = -2;       // a list marker on the node stack
constexpr std::int32_t kSeriesPoolTriple = 0;   // series pool whose entries hold 3 values
constexpr std::int32_t kSeriesPoolPairs = 1;    // series pool whose entries hold pairs

// First sizes of the pools and the stack, and their smallest growth steps.
// The node pool grows in place by its step; the other arrays, once large,
// grow by half their size, so copying them stays linear in the input.
constexpr std::int32_t kNodeGrowth = 4096;
constexpr std::int32_t kNodeStackGrowth = 4096;
constexpr std::int32_t kStringAreaGrowth = 4000;
constexpr std::int32_t kStringPoolGrowth = 1000;
constexpr std::int32_t kSeriesPoolGrowth = 100;

// ---- Node pool -------------------------------------------------------------

/// Makes a node of kind with value (what value means depends on the kind),
/// taking its children off the node stack and filling its slots; pushes the
/// new index on the stack and returns it. A Marker makes no node: it pushes
/// kStackMarker and returns it. Raises out of memory (fatal) when
/// the pool cannot grow; a Series node may raise a series length error
/// (class 4) and is made all the same.
std::int32_t make_node(std::int32_t kind, std::int32_t value);

/// The node at index (0 <= index < node_count()), for reading and annotating.
/// The reference is valid until the next make_node.
SyntaxNode& get_node(std::int32_t index);

/// Number of nodes in the pool.
std::int32_t node_count();

/// The lexer's line when the node at index was made (or the line given by
/// set_node_line).
std::int32_t node_line(std::int32_t index);

/// Gives the node at index another line, for trees built by hand; the lines
/// of such a tree need not grow along the pool. Raises out of memory (fatal)
/// when the line table cannot grow.
void set_node_line(std::int32_t index, std::int32_t line);

/// Tells the node pool the size of the source about to be parsed, so that the
/// pool of a large source is laid out for its size from the start and its
/// address space is reserved to fit, with room to spare.
void expect_source_size(std::size_t source_bytes);

/// Releases the node pool when it holds nodes; count and capacity back to 0.
void free_node_pool();

/// The 64-bit value of a Real node (slot2 and slot3).
double node_real_value(const SyntaxNode& node);

/// Stores value into slot2 and slot3 of node.
void set_node_real_value(SyntaxNode& node, double value);

// ---- Node stack ------------------------------------------------------------

/// Pushes value; returns its position on the stack. Raises out of memory
/// (fatal) when the stack cannot grow.
std::int32_t push_node(std::int32_t value);

/// Pops and returns the top value, or -1 when the stack is empty.
std::int32_t pop_node();

/// Number of values on the stack (0 when it does not exist).
std::int32_t node_stack_depth();

/// Empties the stack and keeps its storage.
void reset_node_stack();

/// Releases the stack; count and capacity back to -1.
void free_node_stack();

/// Pops a node index and returns the node's number: an Integer's value as a
/// 64-bit float, a Real's value, 0.0 for any other node or an empty stack.
/// An Integer or Real that was the last node made leaves the pool, so the
/// next node takes its index.
double pop_numeric_value();

/// Negates the value of the node made last when it is an Integer or a Real,
/// from the lexer's last integer or last real; other kinds stay as they are.
void negate_last_literal();

/// Gathers a list for a Compound or ValueList node at list_node: pops nodes
/// down to the nearest marker (dropped) or the bottom of the stack, chains
/// them in source order through next, and sets the list node's next to the
/// first member (-1 when the list is empty). make_node calls it.
void gather_list(std::int32_t list_node);

// ---- String pools ----------------------------------------------------------

/// Returns the index of text in pool (0..3), adding it when the pool does not
/// hold an equal text (compared byte by byte, case-sensitively); an equal
/// text keeps the index it was first given. Raises out of memory (fatal).
std::int32_t intern_string(const char* text, std::int32_t pool);

/// The text at index in pool.
const char* string_at(std::int32_t pool, std::int32_t index);

/// Number of texts in pool (0 when the pools do not exist).
std::int32_t string_count(std::int32_t pool);

/// Releases the character area, the four pools and their indexes.
void free_string_pools();

// ---- Series pools ----------------------------------------------------------

/// The values of one series entry.
struct SeriesView {
  const double* values;  // n values
  std::int32_t n;        // number of values
};

/// Adds a series of n values (a malloc'ed array that the pool owns from then
/// on, also when this call fails) to pool (0 or 1) and returns its index.
/// Pool 0 takes exactly 3 values and pool 1 an even number: otherwise it
/// reports the series length error (class 4) with the lexer's line and adds
/// the entry all the same. Raises out of memory (fatal).
std::int32_t add_series(double* values, std::int32_t n, std::int32_t pool);

/// The entry at index in pool.
SeriesView series_at(std::int32_t pool, std::int32_t index);

/// Number of entries in pool (0 when the pools do not exist).
std::int32_t series_count(std::int32_t pool);

/// Releases every entry's values, the entries and both pools.
void free_series_pools();

#endif  // TABVET_FRONTEND_SYNTAX_TREE_H_
