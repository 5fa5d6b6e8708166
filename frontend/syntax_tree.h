#ifndef TABVET_FRONTEND_SYNTAX_TREE_H_
#define TABVET_FRONTEND_SYNTAX_TREE_H_

#include <cstddef>
#include <cstdint>

#include "driver/diagnostics.h"       // SourceRange
#include "frontend/language_tables.h"  // value types, conversions, pool counts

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
// the free functions, which reset_compile calls at the end of every compile,
// after a fatal error too. Failed memory requests raise the
// out-of-memory message through report_error, which ends the compile; the
// structures stay consistent so the free functions release everything.

/// Node kinds. The values are fixed (20 is unused); kNodeKindCount is one past
/// the highest, and tables indexed by kind are checked against it.
enum class NodeKind : std::uint8_t {
  If = 1,             // condition, then-part
  IfElse = 2,         // condition, then-part, else-part
  Switch = 3,         // selector, cases
  Case = 4,           // case value, body; analysis adds the switch type
  Assign = 5,         // target (an Lvalue), value; analysis adds target type and conversion
  Marker = 6,         // opens a list on the node stack; never in the pool
  ListOp = 7,         // op (In or Ni), tested value, value list; analysis adds the tested type
  BinaryOp = 8,       // op, left, right; analysis adds common type and both conversions
  UnaryOp = 9,        // op (Negate or Not), operand; analysis adds the operand type
  Compound = 10,      // first member of a statement or case list
  ValueList = 11,     // first member of the value list of .in. / .ni.
  Default = 12,       // body
  Constant = 13,      // constant index, -1 for an unknown word
  Stop = 14,          // nothing
  Lvalue = 15,        // variable index
  Integer = 16,       // integer value
  Real = 17,          // real value
  String = 18,        // pool, index in the pool
  Variable = 19,      // variable index
  Series = 21,        // pool, index in the pool
  WorkingUnits = 22,  // value in positional units
};
constexpr std::int32_t kNodeKindCount = static_cast<std::int32_t>(NodeKind::WorkingUnits) + 1;

/// Operators of BinaryOp, UnaryOp and ListOp (ORDER OPERATORS: the tables of
/// the code generator and the structure listing follow it). kOpCount is one
/// past the highest.
enum class Op : std::uint8_t {
  Ge = 0,
  Le = 1,
  Gt = 2,
  Lt = 3,
  Eq = 4,
  Ne = 5,
  Or = 6,
  And = 7,
  Add = 8,
  Subtract = 9,
  Multiply = 10,
  Divide = 11,
  Concatenate = 12,  // made by semantic analysis only
  Range = 13,
  Negate = 14,
  Not = 15,
  In = 16,
  Ni = 17,
};
constexpr std::int32_t kOpCount = static_cast<std::int32_t>(Op::Ni) + 1;

/// An operator as the index of a table in ORDER OPERATORS.
constexpr std::int32_t op_index(Op op) { return static_cast<std::int32_t>(op); }

/// One node of the tree. What the parser made is read by meaning, through the
/// accessor named for it (each says which kinds have it); what semantic
/// analysis adds is written through the setters. Which storage holds what,
/// and how it is packed, is the pool's own business: the pool is the
/// compiler's largest structure, so a node is kept to five words, its small
/// type and conversion codes and the low bits of its line sharing one.
class SyntaxNode {
 public:
  NodeKind kind() const { return static_cast<NodeKind>(kind_); }

  // Lists.
  std::int32_t first_member() const { return next_; }  // Compound, ValueList: or kNoNode
  std::int32_t next_member() const { return next_; }   // a list member: the next, or kNoNode

  // Statements.
  std::int32_t condition() const { return a_; }   // If, IfElse
  std::int32_t then_part() const { return b_; }   // If, IfElse: a Compound
  std::int32_t else_part() const { return c_; }   // IfElse: a Compound
  std::int32_t selector() const { return a_; }    // Switch: the switched expression
  std::int32_t cases() const { return b_; }       // Switch: a Compound of Case and Default
  std::int32_t case_value() const { return a_; }  // Case: a value or a Range BinaryOp
  std::int32_t body() const { return b_; }        // Case, Default: a Compound
  std::int32_t target() const { return a_; }      // Assign: its Lvalue
  std::int32_t value() const { return b_; }       // Assign: the assigned expression

  // Expressions.
  Op op() const { return static_cast<Op>(a_); }      // BinaryOp, UnaryOp, ListOp
  std::int32_t left() const { return b_; }           // BinaryOp
  std::int32_t right() const { return c_; }          // BinaryOp
  std::int32_t operand() const { return c_; }        // UnaryOp
  std::int32_t tested() const { return b_; }         // ListOp: the value tested
  std::int32_t value_list() const { return c_; }     // ListOp: a ValueList
  std::int32_t variable() const { return a_; }       // Variable, Lvalue: variable index
  std::int32_t constant() const { return a_; }       // Constant: constant index, -1 unknown
  std::int32_t integer_value() const { return b_; }  // Integer
  std::int32_t positional_units() const { return b_; }  // WorkingUnits
  double real_value() const;                         // Real
  std::int32_t pool() const { return b_; }           // String, Series: the pool number
  std::int32_t pool_index() const { return a_; }     // String, Series: index in the pool

  // What semantic analysis adds: value types (kNoType..kTypeSeries) and
  // conversion codes (kConvNone..kConvWuToReal).
  std::int32_t common_type() const { return code1_; }       // BinaryOp: the type it works in
  std::int32_t left_conversion() const { return code2_; }   // BinaryOp
  std::int32_t right_conversion() const { return code3_; }  // BinaryOp
  std::int32_t operand_type() const { return code1_; }      // UnaryOp
  std::int32_t tested_type() const { return code1_; }       // ListOp
  std::int32_t switch_type() const { return c_; }           // Case: the selector's type
  std::int32_t target_type() const { return c_; }           // Assign: the type written, or kNoType
  std::int32_t conversion() const { return code1_; }        // Assign: the value's conversion to it

  void set_op(Op op) { a_ = static_cast<std::int32_t>(op); }  // BinaryOp: a sum becomes Concatenate
  void set_binary_types(std::int32_t common, std::int32_t left_conv, std::int32_t right_conv) {
    code1_ = common;
    code2_ = left_conv;
    code3_ = right_conv;
  }
  void set_operand_type(std::int32_t type) { code1_ = type; }  // UnaryOp
  void set_tested_type(std::int32_t type) { code1_ = type; }   // ListOp
  void set_switch_type(std::int32_t type) { c_ = type; }             // Case
  void set_assign_types(std::int32_t target, std::int32_t conv) {    // Assign
    c_ = target;
    code1_ = conv;
  }

 private:
  friend struct NodeStorage;  // the pool, which makes and links nodes

  static constexpr int kKindBits = 5;
  static constexpr int kCodeBits = 4;
  static constexpr int kLineLowBits = 15;
  static constexpr std::int32_t kCodeMin = -(1 << (kCodeBits - 1));
  static constexpr std::int32_t kCodeMax = (1 << (kCodeBits - 1)) - 1;
  static_assert(kNodeKindCount <= (1 << kKindBits), "every node kind fits the kind field");
  static_assert(kNoType >= kCodeMin && kValueTypeCount - 1 <= kCodeMax,
                "every value type fits a code field");
  static_assert(kConvNone >= kCodeMin && kConvCount - 1 <= kCodeMax,
                "every conversion code fits a code field");

  std::int32_t next_;              // next list member; a list node's first member
  std::int32_t a_;                 // index or value: what the accessors above say
  std::int32_t b_;
  std::int32_t c_;
  std::uint32_t kind_ : kKindBits;
  std::int32_t code1_ : kCodeBits;  // the small codes analysis writes; each fits (the asserts above)
  std::int32_t code2_ : kCodeBits;
  std::int32_t code3_ : kCodeBits;
  std::uint32_t line_low_ : kLineLowBits;  // low bits of the node's line; the pool keeps the rest
};

// Marker values: what kind of list the marker opens. A marker is no node:
// make_node pushes kStackMarker on the node stack and returns it.
constexpr std::int32_t kMarkerStatements = 1;  // a statement or case list
constexpr std::int32_t kMarkerValues = 2;      // the value list of .in. / .ni.

// Flags of a WorkingUnits node's make_node value: which parts were written.
constexpr std::int32_t kUnitsMaster = 1;
constexpr std::int32_t kUnitsSub = 2;
constexpr std::int32_t kUnitsPositional = 4;

constexpr std::int32_t kNoNode = -1;            // no child, or the end of a list
constexpr std::int32_t kStackMarker = -2;       // a list marker on the node stack
constexpr std::int32_t kSeriesPoolTriple = 0;   // series pool whose entries hold 3 values
constexpr std::int32_t kSeriesPoolPairs = 1;    // series pool whose entries hold pairs

// First sizes of the pools and the stack, and their smallest growth steps.
// The node pool grows in place by its step; the other arrays, once large,
// grow by half their size, so copying them stays linear in the input.
constexpr std::int32_t kNodeGrowth = 4096;
constexpr std::int32_t kStringAreaGrowth = 4000;
constexpr std::int32_t kSeriesPoolGrowth = 100;

/// The next capacity of a full array of the compile: at least one growth
/// step, and half again the current size once that is larger, so that copying
/// the array as it grows costs time in proportion to its final size. Raises
/// out of memory (fatal) past the range of the count.
std::int32_t grown_capacity(std::int32_t capacity, std::int32_t step);
std::size_t grown_capacity(std::size_t capacity, std::size_t step);

// ---- Node pool -------------------------------------------------------------

/// Makes a node of kind with value (what value means depends on the kind),
/// taking its children off the node stack and filling its parts; pushes the
/// new index on the stack and returns it. A Marker makes no node: it pushes
/// kStackMarker and returns it. Raises out of memory (fatal) when
/// the pool cannot grow; a Series node may raise a series length error
/// (class 4) and is made all the same.
std::int32_t make_node(NodeKind kind, std::int32_t value);

/// Makes an operator node (BinaryOp, UnaryOp or ListOp) of op.
inline std::int32_t make_node(NodeKind kind, Op op) { return make_node(kind, op_index(op)); }

/// The node at index (0 <= index < node_count()), for reading and annotating.
/// The reference is valid until the next make_node.
SyntaxNode& get_node(std::int32_t index);

/// Number of nodes in the pool.
std::int32_t node_count();

/// The lexer's line when the node at index was made.
std::int32_t node_line(std::int32_t index);

/// Whether each node's range of the source is recorded from now on: the
/// range of the rule the parser reduced when it made the node (a negated
/// literal's takes in the minus sign). Off unless a compile in memory turns
/// it on, so a compile for tabvet makes the same pool as ever; the setting
/// outlives free_node_pool, which frees the recorded ranges.
void record_node_ranges(bool wanted);

/// True while node ranges are recorded.
bool node_ranges_recorded();

/// The range of the rule being reduced, which the nodes its action makes
/// take; the parser sets it before each action while ranges are recorded.
void set_reduction_range(std::size_t start, std::size_t end);

/// The range of the node at index: true with *range set while ranges are
/// recorded, false when they are not or index names no node.
bool node_range(std::int32_t index, SourceRange* range);

/// Tells the node pool the size of the source about to be parsed, so that the
/// pool of a large source is laid out for its size from the start and its
/// address space is reserved to fit, with room to spare.
void expect_source_size(std::size_t source_bytes);

/// Releases the node pool when it holds nodes; count and capacity back to 0.
void free_node_pool();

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
/// reports the series length error (class 4) with the lexer's line (and the
/// range of the rule being reduced, while ranges are recorded) and adds
/// the entry all the same. Raises out of memory (fatal).
std::int32_t add_series(double* values, std::int32_t n, std::int32_t pool);

/// The entry at index in pool.
SeriesView series_at(std::int32_t pool, std::int32_t index);

/// Number of entries in pool (0 when the pools do not exist).
std::int32_t series_count(std::int32_t pool);

/// Releases every entry's values, the entries and both pools.
void free_series_pools();

#endif  // TABVET_FRONTEND_SYNTAX_TREE_H_
