#ifndef TABVET_BACKEND_CODEGEN_H_
#define TABVET_BACKEND_CODEGEN_H_

#include <cstdint>
#include <iterator>

#include "frontend/syntax_tree.h"

// The stack machine the plotting system runs once per graphic element, and
// the code generator that turns an annotated syntax tree into its code.
//
// Code is a sequence of 32-bit little-endian words written through the output
// stream: every instruction is an opcode word and one operand word (0 when it
// takes none), except push_r (opcode, 0, the 8 bytes of a double) and push_s
// and push_a (opcode, 0, pool, index). Addresses count words from the first
// code word. Jumps are written with label numbers and patched to addresses
// once the whole code is out.
//
// The tree walk is shared with the assembly listing: walk_code hands every
// instruction and label placement, in code order, to a sink, so the listing
// prints exactly what the generator writes and numbers labels alike. The walk
// keeps its pending work on an explicit stack, so trees of any depth compile.

// Opcodes. A "typed" opcode is a base to which the value type (0 int, 1 real,
// 2 wu, 3 string, 4 series) is added.
constexpr std::int32_t kOpPushInt = 0x10;
constexpr std::int32_t kOpPushReal = 0x11;    // opcode, 0, double
constexpr std::int32_t kOpPushWu = 0x12;
constexpr std::int32_t kOpPushString = 0x13;  // opcode, 0, pool, index
constexpr std::int32_t kOpPushSeries = 0x14;  // opcode, 0, pool, index
constexpr std::int32_t kOpPushVar = 0x20;     // typed; operand: read property number
constexpr std::int32_t kOpAssign = 0x30;      // typed; operand: write property number
constexpr std::int32_t kOpEq = 0x40;          // typed comparisons ...
constexpr std::int32_t kOpNe = 0x50;
constexpr std::int32_t kOpLe = 0x60;
constexpr std::int32_t kOpGe = 0x70;
constexpr std::int32_t kOpLt = 0x80;
constexpr std::int32_t kOpGt = 0x90;
constexpr std::int32_t kOpNeg = 0xA0;         // typed arithmetic ...
constexpr std::int32_t kOpAdd = 0xB0;
constexpr std::int32_t kOpSub = 0xC0;
constexpr std::int32_t kOpMul = 0xD0;
constexpr std::int32_t kOpDiv = 0xE0;
constexpr std::int32_t kOpIn = 0xF0;          // typed; begins a value list
constexpr std::int32_t kOpInVarString = 0x103;  // operand: read property number
constexpr std::int32_t kOpEndList = 0x110;
constexpr std::int32_t kOpPop = 0x120;
constexpr std::int32_t kOpDup = 0x130;
constexpr std::int32_t kOpAnd = 0x140;
constexpr std::int32_t kOpOr = 0x150;
constexpr std::int32_t kOpNot = 0x160;
constexpr std::int32_t kOpJumpIfZero = 0x170;  // operand: target address
constexpr std::int32_t kOpJump = 0x180;        // operand: target address
constexpr std::int32_t kOpHalt = 0x190;
constexpr std::int32_t kOpCvtIntReal = 0x1A0;
constexpr std::int32_t kOpCvtIntWu = 0x1B0;
constexpr std::int32_t kOpCvtRealInt = 0x1C0;
constexpr std::int32_t kOpCvtRealWu = 0x1D0;
constexpr std::int32_t kOpCvtWuInt = 0x1E0;
constexpr std::int32_t kOpCvtWuReal = 0x1F0;
constexpr std::int32_t kOpRange = 0x200;       // typed; bounds are the next two pushes
constexpr std::int32_t kOpConcat = 0x210;
constexpr std::int32_t kOpEndOfCode = 0xFFFF;

// Not an opcode: the event walk_code sends where a label is placed.
constexpr std::int32_t kOpPlaceLabel = -1;

// Bytes after the opcode of the instructions with more than one operand
// word: push_r's 0 and double, push_s's and push_a's 0, pool and index.
constexpr std::int32_t kWideOperandBytes = 12;

// Opcode of each conversion code 0..6 (ORDER CONVERSIONS; 0 emits nothing).
constexpr std::int32_t kConversionOpcodes[] = {
    0,              // kConvNone
    kOpCvtRealInt,  // kConvRealToInt
    kOpCvtRealWu,   // kConvRealToWu
    kOpCvtIntReal,  // kConvIntToReal
    kOpCvtIntWu,    // kConvIntToWu
    kOpCvtWuInt,    // kConvWuToInt
    kOpCvtWuReal,   // kConvWuToReal
};
static_assert(std::size(kConversionOpcodes) == kConvCount, "an opcode for every conversion");

// One row per binary operator, Op::Ge to Op::Range (ORDER OPERATORS): its base opcode, whether the common type is added to
// it, and its name in the assembly listing.
struct BinaryOpcode {
  std::int32_t opcode;  // base opcode
  bool typed;           // the common type is added to the base
  const char* name;     // listing name, without the type suffix
};
constexpr BinaryOpcode kBinaryOpcodes[] = {
    {kOpGe, true, "ge"},      // 0 >=
    {kOpLe, true, "le"},      // 1 <=
    {kOpGt, true, "gt"},      // 2 >
    {kOpLt, true, "lt"},      // 3 <
    {kOpEq, true, "eq"},      // 4 ==
    {kOpNe, true, "ne"},      // 5 !=
    {kOpOr, false, "or"},     // 6 ||
    {kOpAnd, false, "and"},   // 7 &&
    {kOpAdd, true, "add"},    // 8 +
    {kOpSub, true, "sub"},    // 9 -
    {kOpMul, true, "mul"},    // 10 *
    {kOpDiv, true, "div"},    // 11 /
    {kOpConcat, false, "cat"},  // 12 string concatenation
    {kOpRange, true, "range"},  // 13 a range outside a case or list
};
static_assert(std::size(kBinaryOpcodes) == op_index(Op::Range) + 1, "a row for every binary operator");

/// The listing name of an opcode without its type suffix ("eq", "push_v",
/// "cvt_r_i", ...), and through *type the type added to a typed base (-1 for
/// an untyped opcode). Returns "?" for a word that is no opcode.
const char* opcode_name(std::int32_t opcode, std::int32_t* type);

// One instruction or label placement of the walk, in code order.
struct CodeEvent {
  std::int32_t opcode;    // the instruction, or kOpPlaceLabel
  std::int32_t operand;   // value, property number, or label number of a jump/placement
  double real;            // value of push_r
  std::int32_t pool;      // pool of push_s / push_a
  std::int32_t index;     // index in that pool
  std::int32_t type;      // value type whose suffix the listing prints, -1 for none
  std::int32_t variable;  // variable of push_v / assign / in_v_s, else -1
  std::int32_t constant;  // named constant pushed by a Constant expression, else -1
  bool one_tab;           // jump of an if with else: listed with one tab
  std::int32_t line = 0;  // walk_code_lines only: the source line the instruction came from
};

// Receives each event of a walk.
using CodeSink = void (*)(const CodeEvent& event, void* context);

/// Walks the tree under root in code order and hands every instruction and
/// label placement to sink. Labels are numbered from *label_counter on, in
/// the order their statements begin; every case and default jumps to the end
/// label of its own switch. Does not add the final halt and end marker.
/// Reports 0x0DF28064 (aborts) when its work stack cannot grow.
void walk_code(std::int32_t root, CodeSink sink, void* context, std::int32_t* label_counter);

/// Walks as walk_code does, and gives every instruction event the source line
/// it came from (event.line), for a caller that maps the code back to its
/// table: the line where its statement starts (an assignment's variable, the
/// first token of an if's condition, of a switch's selector, of a case's
/// value; a stop's own line), expressions and conversions taking their
/// statement's line. The jump that ends an if's then-part, or a case's or
/// default's body, names the endif or endswitch it jumps to, and the pop
/// that ends a switch its endswitch. tabvet's own walks do not look lines up.
void walk_code_lines(std::int32_t root, CodeSink sink, void* context, std::int32_t* label_counter);

/// Writes the code of the whole tree at the current output position: the
/// label counter starts at 0, the position becomes the code start, the code
/// ends with halt and the end marker. Jumps still hold label numbers; call
/// patch_jumps once the code is complete. Aborts through report_error when
/// memory runs out.
void generate_code(std::int32_t root);

/// Replaces the label number of every jz and jmp in the code (from the code
/// start to the end marker) with the label's address. Reports 0x0DF2802C
/// (aborts) when the code ends without an end marker. Does nothing after an
/// error, when the stream is silent.
void patch_jumps();

/// The address recorded for label, or -1 when it was never placed.
std::int32_t label_address(std::int32_t label);

/// Sets the label counter back to 0.
void reset_label_counter();

/// Releases the label table (the compile driver's clean-up).
void free_labels();

#endif  // TABVET_BACKEND_CODEGEN_H_
