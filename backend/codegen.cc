#include "backend/codegen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "backend/output_stream.h"
#include "backend/semantic.h"
#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"
#include "frontend/working_units.h"

namespace {

constexpr std::int32_t kLabelGrowth = 1000;  // label table grows by this many
constexpr std::int32_t kWalkGrowth = 4096;   // work stack grows by this many frames
constexpr std::size_t kWordBytes = 4;
constexpr int kWordBits = 32;
constexpr int kBitsPerByte = 8;
constexpr std::size_t kInstructionWords = 2;      // opcode and operand
constexpr std::size_t kWideInstructionWords = 4;  // push_r, push_s, push_a
constexpr std::size_t kRealValueWord = 2;         // push_r's double starts at this word

CodeEvent constant_event(std::int32_t index, std::int32_t type);
void place_label(std::int32_t label);

// The generator's state for one compiled file.
struct CodegenState {
  std::int32_t label_counter = 0;     // next label number to hand out
  std::int32_t* labels = nullptr;     // address of each placed label, -1 if unplaced
  std::int32_t label_capacity = 0;    // entries allocated in labels
  std::int64_t code_start = 0;        // output position of the first code word
};

CodegenState g_codegen;

// What a frame of the walk's work stack asks for.
enum WalkAction : std::int32_t {
  kVisit,       // compile node; value: end label of the switch a case belongs to
  kMembers,     // compile node and the list members after it; value as kVisit
  kFinish,      // emit the instruction that follows node's operands
  kConvert,     // emit the conversion of code value
  kJumpZero,    // emit jz to label value
  kJumpAlways,  // emit jmp to label value
  kPlace,       // place label value
  kSimple,      // emit opcode value with operand 0 (node: the switch whose pop it is)
};

struct WalkFrame {
  WalkAction action;   // what to do
  std::int32_t node;   // the node concerned, or -1
  std::int32_t value;  // end label, conversion code, label number or opcode
  bool one_tab;        // jumps of an if with else
};

// The explicit stack of a walk: pending work, popped last-in first-out, so
// frames are pushed in the reverse of the order they must run.
struct WalkStack {
  WalkFrame* frames = nullptr;  // the frames
  std::int32_t count = 0;       // frames in use
  std::int32_t capacity = 0;    // frames allocated
};

void push_frame(WalkStack& stack, WalkAction action, std::int32_t node, std::int32_t value,
                bool one_tab = false) {
  if (stack.count + 1 >= stack.capacity) {
    std::int32_t capacity = grown_capacity(stack.capacity, kWalkGrowth);
    void* grown = std::realloc(stack.frames, sizeof(WalkFrame) * static_cast<std::size_t>(capacity));
    if (grown == nullptr)
      report_error(kMsgOutOfMemory);
    stack.frames = static_cast<WalkFrame*>(grown);
    stack.capacity = capacity;
  }
  stack.frames[stack.count++] = WalkFrame{action, node, value, one_tab};
}

// Frees the work stack also when a sink aborts the compile.
struct WalkStackOwner {
  WalkStack stack;
  ~WalkStackOwner() { std::free(stack.frames); }
};

CodeEvent blank_event(std::int32_t opcode, std::int32_t operand) {
  return CodeEvent{opcode, operand, 0.0, 0, 0, -1, -1, -1, false};
}

bool is_value_type(std::int32_t type) { return type >= 0 && type < kValueTypeCount; }

// A typed opcode; a type outside 0..4 (left only by a failed analysis, after
// which nothing is generated) falls back to int rather than a wrong opcode.
std::int32_t typed(std::int32_t base, std::int32_t type) {
  return base + (is_value_type(type) ? type : kTypeInt);
}

CodeEvent typed_event(std::int32_t base, std::int32_t type) {
  CodeEvent event = blank_event(typed(base, type), 0);
  event.type = is_value_type(type) ? type : kTypeInt;
  return event;
}

// The number a case value, range bound or list element stands for: a
// literal or named constant, possibly under minus signs.
double literal_value(std::int32_t index) {
  double sign = 1.0;
  while (index != kNoNode) {
    const SyntaxNode& node = get_node(index);
    switch (node.kind()) {
      case NodeKind::Constant:
        return node.constant() >= 0 ? sign * const_value(node.constant()) : 0.0;
      case NodeKind::Integer:
        return sign * node.integer_value();
      case NodeKind::WorkingUnits:
        return sign * node.positional_units();
      case NodeKind::Real:
        return sign * node.real_value();
      case NodeKind::UnaryOp:
        if (node.op() != Op::Negate)
          return 0.0;
        sign = -sign;
        index = node.operand();
        break;
      default:
        return 0.0;
    }
  }
  return 0.0;
}

// The first member of the value list of a ListOp, or -1.
std::int32_t first_list_member(const SyntaxNode& list_op) {
  if (list_op.value_list() == kNoNode)
    return kNoNode;
  return get_node(list_op.value_list()).first_member();
}

// The walk is a template on its sink: the generator's sink is called
// directly and inlined, the listing's through the CodeSink pointer of
// walk_code. A call through a pointer per instruction, with the event built
// in memory for it, cost the generator more than writing the words.
struct PointerSink {
  static constexpr bool kLines = false;  // the walk looks no lines up for it
  CodeSink sink;  // the listing's function
  void* context;  // handed to it unchanged
  void operator()(const CodeEvent& event) const { sink(event, context); }
};

// The sink of walk_code_lines: the walk keeps line at the line of the
// instructions it is emitting, and gives each event that line. label_lines
// holds, by label number, the line of the endif or endswitch a label stands
// for (0 for none), which the jumps to it name.
struct LinePointerSink {
  static constexpr bool kLines = true;
  CodeSink sink;                          // the caller's function
  void* context;                          // handed to it unchanged
  std::int32_t line = 0;                  // line of the instructions being emitted
  std::vector<std::int32_t> label_lines;  // endif or endswitch line of a label

  void operator()(const CodeEvent& event) const {
    CodeEvent lined = event;
    lined.line = line;
    sink(lined, context);
  }

  void note_label(std::int32_t label, std::int32_t label_line) {
    if (label < 0)
      return;
    if (static_cast<std::size_t>(label) >= label_lines.size())
      label_lines.resize(static_cast<std::size_t>(label) + 1, 0);
    label_lines[static_cast<std::size_t>(label)] = label_line;
  }

  std::int32_t label_line(std::int32_t label) const {
    if (label < 0 || static_cast<std::size_t>(label) >= label_lines.size())
      return 0;
    return label_lines[static_cast<std::size_t>(label)];
  }
};

// The line of the first token of an expression. A leaf is made while its
// token is the current one, so its line is the token's; an operator is made
// only once the token after its operands is read, so the walk goes down to
// its leftmost leaf.
std::int32_t first_token_line(std::int32_t index) {
  while (index != kNoNode) {
    const SyntaxNode& node = get_node(index);
    switch (node.kind()) {
      case NodeKind::BinaryOp:
        index = node.left();
        break;
      case NodeKind::UnaryOp:
        index = node.operand();
        break;
      case NodeKind::ListOp:
        index = node.tested();
        break;
      default:
        return node_line(index);
    }
  }
  return 0;
}

// The line where the statement at index starts, or -1 when the node starts
// no statement whose instructions name it (a list, a default, an
// expression). An assignment's variable is made while it is the current
// token; the statements themselves are made only at their end.
std::int32_t statement_line(const SyntaxNode& node, std::int32_t index) {
  switch (node.kind()) {
    case NodeKind::Assign:
      return node_line(node.target());
    case NodeKind::If:
    case NodeKind::IfElse:
      return first_token_line(node.condition());
    case NodeKind::Switch:
      return first_token_line(node.selector());
    case NodeKind::Case:
      return first_token_line(node.case_value());
    case NodeKind::Stop:
      return node_line(index);
    default:
      return -1;
  }
}

// The line of the endif or endswitch that closes a list: the list is made
// when that word is read, so the list's line is the word's.
std::int32_t closing_line(std::int32_t list, std::int32_t fallback) {
  return list != kNoNode ? node_line(list) : fallback;
}

// Emits the instructions of a leaf, which needs no further work.
template <typename Sink>
void emit_leaf(std::int32_t index, Sink& sink) {
  const SyntaxNode& node = get_node(index);
  CodeEvent event = blank_event(0, 0);
  switch (node.kind()) {
    case NodeKind::Constant:
      event = blank_event(kOpPushInt, node.constant() >= 0 ? const_value(node.constant()) : 0);
      event.constant = node.constant();
      break;
    case NodeKind::Integer:
      event = blank_event(kOpPushInt, node.integer_value());
      break;
    case NodeKind::Real:
      event = blank_event(kOpPushReal, 0);
      event.real = node.real_value();
      break;
    case NodeKind::WorkingUnits:
      event = blank_event(kOpPushWu, node.positional_units());
      break;
    case NodeKind::String:
      event = blank_event(kOpPushString, 0);
      event.pool = node.pool();
      event.index = node.pool_index();
      break;
    case NodeKind::Series:
      event = blank_event(kOpPushSeries, 0);
      event.pool = node.pool();
      event.index = node.pool_index();
      break;
    case NodeKind::Variable:
      event = typed_event(kOpPushVar, var_read_type(node.variable()));
      event.operand = var_read_id(node.variable());
      event.variable = node.variable();
      break;
    case NodeKind::Stop:
      event = blank_event(kOpHalt, 0);
      break;
    default:
      return;  // Marker, Lvalue: nothing of their own
  }
  sink(event);
}

// Emits a range test of type and its two constant bounds.
template <typename Sink>
void emit_range(const SyntaxNode& range, std::int32_t type, Sink& sink) {
  sink(typed_event(kOpRange, type));
  sink(constant_event(range.left(), type));
  sink(constant_event(range.right(), type));
}

bool is_range(std::int32_t index) {
  const SyntaxNode& node = get_node(index);
  return node.kind() == NodeKind::BinaryOp && node.op() == Op::Range;
}

// The instructions after a node's operands have been compiled.
template <typename Sink>
void emit_finish(std::int32_t index, Sink& sink) {
  const SyntaxNode& node = get_node(index);
  switch (node.kind()) {
    case NodeKind::Assign: {
      std::int32_t variable = get_node(node.target()).variable();
      CodeEvent event = typed_event(kOpAssign, node.target_type());
      event.operand = var_write_id(variable, event.type);
      event.variable = variable;
      sink(event);
      break;
    }
    case NodeKind::BinaryOp: {
      std::int32_t op = op_index(node.op());
      if (op >= static_cast<std::int32_t>(std::size(kBinaryOpcodes)))
        return;
      const BinaryOpcode& row = kBinaryOpcodes[op];
      CodeEvent event = row.typed ? typed_event(row.opcode, node.common_type()) : blank_event(row.opcode, 0);
      if (row.opcode == kOpConcat)
        event.type = kTypeString;
      sink(event);
      break;
    }
    case NodeKind::UnaryOp:
      if (node.op() == Op::Negate)
        sink(typed_event(kOpNeg, node.operand_type()));
      else
        sink(blank_event(kOpNot, 0));
      break;
    case NodeKind::ListOp: {
      std::int32_t member = first_list_member(node);
      if (member != kNoNode && get_node(member).kind() == NodeKind::Variable) {
        std::int32_t variable = get_node(member).variable();
        CodeEvent event = blank_event(kOpInVarString, var_read_id(variable));
        event.variable = variable;
        sink(event);
      } else {
        std::int32_t type = node.tested_type();
        sink(typed_event(kOpIn, type));
        for (; member != kNoNode; member = get_node(member).next_member()) {
          if (is_range(member))
            emit_range(get_node(member), type, sink);
          else
            sink(constant_event(member, type));
        }
        sink(blank_event(kOpEndList, 0));
      }
      if (node.op() == Op::Ni)
        sink(blank_event(kOpNot, 0));
      break;
    }
    default:
      break;
  }
}

std::int32_t take_label(std::int32_t* label_counter) { return (*label_counter)++; }

// Compiles one node: leaves at once, everything else by pushing its parts
// in reverse order.
template <typename Sink>
void visit(WalkStack& stack, const WalkFrame& frame, Sink& sink, std::int32_t* label_counter) {
  std::int32_t index = frame.node;
  // A copy: the node stays readable whatever the sink does.
  const SyntaxNode node = get_node(index);
  if constexpr (Sink::kLines) {
    std::int32_t line = statement_line(node, index);
    if (line >= 0)
      sink.line = line;
  }
  switch (node.kind()) {
    case NodeKind::Compound:
      push_frame(stack, kMembers, node.first_member(), frame.value);
      break;
    case NodeKind::If: {
      std::int32_t skip = take_label(label_counter);
      push_frame(stack, kPlace, -1, skip);
      push_frame(stack, kVisit, node.then_part(), frame.value);
      push_frame(stack, kJumpZero, -1, skip);
      push_frame(stack, kVisit, node.condition(), frame.value);
      break;
    }
    case NodeKind::IfElse: {
      std::int32_t to_else = take_label(label_counter);
      std::int32_t to_end = take_label(label_counter);
      if constexpr (Sink::kLines)
        sink.note_label(to_end, closing_line(node.else_part(), sink.line));
      push_frame(stack, kPlace, -1, to_end);
      push_frame(stack, kVisit, node.else_part(), frame.value);
      push_frame(stack, kPlace, -1, to_else);
      push_frame(stack, kJumpAlways, -1, to_end, true);
      push_frame(stack, kVisit, node.then_part(), frame.value);
      push_frame(stack, kJumpZero, -1, to_else, true);
      push_frame(stack, kVisit, node.condition(), frame.value);
      break;
    }
    case NodeKind::Switch: {
      // Each switch hands its own end label to its cases, so a switch inside
      // a case jumps to its own end and the outer cases keep theirs.
      std::int32_t end = take_label(label_counter);
      if constexpr (Sink::kLines)
        sink.note_label(end, closing_line(node.cases(), sink.line));
      // The pop names the switch, whose endswitch it stands for.
      push_frame(stack, kSimple, index, kOpPop);
      push_frame(stack, kPlace, -1, end);
      std::int32_t cases = node.cases();
      if (cases != kNoNode)
        push_frame(stack, kMembers, get_node(cases).first_member(), end);
      push_frame(stack, kVisit, node.selector(), frame.value);
      break;
    }
    case NodeKind::Case: {
      std::int32_t next_case = take_label(label_counter);
      std::int32_t type = node.switch_type();
      sink(blank_event(kOpDup, 0));
      if (is_range(node.case_value())) {
        emit_range(get_node(node.case_value()), type, sink);
      } else {
        sink(constant_event(node.case_value(), type));
        sink(typed_event(kOpEq, type));
      }
      CodeEvent jump = blank_event(kOpJumpIfZero, next_case);
      sink(jump);
      push_frame(stack, kPlace, -1, next_case);
      push_frame(stack, kJumpAlways, -1, frame.value);
      push_frame(stack, kVisit, node.body(), frame.value);
      break;
    }
    case NodeKind::Default:
      push_frame(stack, kJumpAlways, -1, frame.value);
      push_frame(stack, kVisit, node.body(), frame.value);
      break;
    case NodeKind::Assign:
      push_frame(stack, kFinish, index, 0);
      push_frame(stack, kConvert, -1, node.conversion());
      push_frame(stack, kVisit, node.value(), frame.value);
      break;
    case NodeKind::BinaryOp:
      push_frame(stack, kFinish, index, 0);
      push_frame(stack, kConvert, -1, node.right_conversion());
      push_frame(stack, kVisit, node.right(), frame.value);
      push_frame(stack, kConvert, -1, node.left_conversion());
      push_frame(stack, kVisit, node.left(), frame.value);
      break;
    case NodeKind::UnaryOp:
      push_frame(stack, kFinish, index, 0);
      push_frame(stack, kVisit, node.operand(), frame.value);
      break;
    case NodeKind::ListOp:
      push_frame(stack, kFinish, index, 0);
      push_frame(stack, kVisit, node.tested(), frame.value);
      break;
    default:
      emit_leaf(index, sink);
      break;
  }
}

// A little-endian word of the image; the shifts compile to one load or
// store on a little-endian machine.
std::int32_t load_word(const unsigned char* at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kWordBytes; ++i)
    bits |= static_cast<std::uint32_t>(at[i]) << (kBitsPerByte * i);
  return static_cast<std::int32_t>(bits);
}

void store_word(unsigned char* at, std::int32_t value) {
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < kWordBytes; ++i)
    at[i] = static_cast<unsigned char>(bits >> (kBitsPerByte * i));
}

// Words of a double in push_r: its binary64 form, low word first, so that
// the bytes come out little-endian as out_double writes them.
void double_words(double value, std::int32_t* words) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  words[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  words[1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> kWordBits));
}

// The sink of the generator: each instruction goes to the output stream in
// one write.
void write_event(const CodeEvent& event) {
  switch (event.opcode) {
    case kOpPlaceLabel:
      place_label(event.operand);
      return;
    case kOpPushReal: {
      std::int32_t words[kWideInstructionWords] = {event.opcode, 0, 0, 0};
      double_words(event.real, words + kRealValueWord);
      out_words(words, kWideInstructionWords);
      return;
    }
    case kOpPushString:
    case kOpPushSeries: {
      const std::int32_t words[kWideInstructionWords] = {event.opcode, 0, event.pool, event.index};
      out_words(words, kWideInstructionWords);
      return;
    }
    default: {
      const std::int32_t words[kInstructionWords] = {event.opcode, event.operand};
      out_words(words, kInstructionWords);
      return;
    }
  }
}

// The generator's sink, called directly by its walk.
struct WriteSink {
  static constexpr bool kLines = false;  // the walk looks no lines up for it
  void operator()(const CodeEvent& event) const { write_event(event); }
};

// The walk behind walk_code and generate_code.
template <typename Sink>
void walk(std::int32_t root, Sink& sink, std::int32_t* label_counter) {
  WalkStackOwner owner;
  WalkStack& stack = owner.stack;
  if (root != kNoNode)
    push_frame(stack, kVisit, root, -1);
  while (stack.count > 0) {
    WalkFrame frame = stack.frames[--stack.count];
    switch (frame.action) {
      case kVisit:
        if (frame.node != kNoNode)
          visit(stack, frame, sink, label_counter);
        break;
      case kMembers:
        if (frame.node != kNoNode) {
          // The rest of the list waits below this member.
          push_frame(stack, kMembers, get_node(frame.node).next_member(), frame.value);
          visit(stack, frame, sink, label_counter);
        }
        break;
      case kFinish:
        emit_finish(frame.node, sink);
        break;
      case kConvert:
        if (frame.value > kConvNone && frame.value < kConvCount)
          sink(blank_event(kConversionOpcodes[frame.value], 0));
        break;
      case kJumpZero:
      case kJumpAlways: {
        if constexpr (Sink::kLines) {
          if (frame.action == kJumpAlways && sink.label_line(frame.value) > 0)
            sink.line = sink.label_line(frame.value);
        }
        CodeEvent jump = blank_event(frame.action == kJumpZero ? kOpJumpIfZero : kOpJump, frame.value);
        jump.one_tab = frame.one_tab;
        sink(jump);
        break;
      }
      case kPlace:
        sink(blank_event(kOpPlaceLabel, frame.value));
        break;
      case kSimple:
        if constexpr (Sink::kLines) {
          if (frame.node != kNoNode)
            sink.line = closing_line(get_node(frame.node).cases(), sink.line);
        }
        sink(blank_event(frame.value, 0));
        break;
    }
  }
}

// Names of the untyped opcodes (the typed bases are in kBinaryOpcodes and
// below).
struct OpcodeName {
  std::int32_t opcode;  // the opcode, or a typed base
  bool typed;           // the value type is added to the base
  const char* name;     // listing name without suffix
};
constexpr OpcodeName kOpcodeNames[] = {
    {kOpPushInt, false, "push_i"},
    {kOpPushReal, false, "push_r"},
    {kOpPushWu, false, "push_wu"},
    {kOpPushString, false, "push_s"},
    {kOpPushSeries, false, "push_a"},
    {kOpPushVar, true, "push_v"},
    {kOpAssign, true, "assign"},
    {kOpEq, true, "eq"},
    {kOpNe, true, "ne"},
    {kOpLe, true, "le"},
    {kOpGe, true, "ge"},
    {kOpLt, true, "lt"},
    {kOpGt, true, "gt"},
    {kOpNeg, true, "neg"},
    {kOpAdd, true, "add"},
    {kOpSub, true, "sub"},
    {kOpMul, true, "mul"},
    {kOpDiv, true, "div"},
    {kOpIn, true, "in"},
    {kOpInVarString, false, "in_v_s"},
    {kOpEndList, false, "endl"},
    {kOpPop, false, "pop"},
    {kOpDup, false, "dup"},
    {kOpAnd, false, "and"},
    {kOpOr, false, "or"},
    {kOpNot, false, "not"},
    {kOpJumpIfZero, false, "jz"},
    {kOpJump, false, "jmp"},
    {kOpHalt, false, "halt"},
    {kOpCvtIntReal, false, "cvt_i_r"},
    {kOpCvtIntWu, false, "cvt_i_wu"},
    {kOpCvtRealInt, false, "cvt_r_i"},
    {kOpCvtRealWu, false, "cvt_r_wu"},
    {kOpCvtWuInt, false, "cvt_wu_i"},
    {kOpCvtWuReal, false, "cvt_wu_r"},
    {kOpRange, true, "range"},
    {kOpConcat, false, "cat"},
};

// The row of kOpcodeNames that names opcode and the type added to its base
// (-1 for an untyped opcode); -1 for a word that is no opcode.
constexpr std::int32_t find_opcode_row(std::int32_t opcode, std::int32_t* type) {
  *type = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kOpcodeNames)); ++i) {
    const OpcodeName& row = kOpcodeNames[i];
    if (row.opcode == opcode && !row.typed)
      return i;
    if (row.typed && opcode >= row.opcode && opcode < row.opcode + kValueTypeCount &&
        !(row.opcode == kOpIn && opcode == kOpInVarString)) {
      *type = opcode - row.opcode;
      return i;
    }
  }
  return -1;
}

// The answer of find_opcode_row for every word below kOpcodeLookupLimit,
// worked out at compile time: the listing names every instruction it prints,
// and the scan of the table per line cost more than formatting the line.
constexpr std::int32_t kOpcodeLookupLimit = kOpConcat + 1;

struct OpcodeLookup {
  std::int8_t row;   // row of kOpcodeNames, -1 for no opcode
  std::int8_t type;  // type added to a typed base, else -1
};

struct OpcodeLookupTable {
  OpcodeLookup entries[kOpcodeLookupLimit];  // indexed by opcode
};

constexpr OpcodeLookupTable make_opcode_lookup() {
  OpcodeLookupTable table{};
  for (std::int32_t opcode = 0; opcode < kOpcodeLookupLimit; ++opcode) {
    std::int32_t type = -1;
    std::int32_t row = find_opcode_row(opcode, &type);
    table.entries[opcode] = OpcodeLookup{static_cast<std::int8_t>(row), static_cast<std::int8_t>(type)};
  }
  return table;
}

constexpr OpcodeLookupTable kOpcodeLookup = make_opcode_lookup();
static_assert(std::size(kOpcodeNames) < 128, "rows must fit OpcodeLookup::row");

// The push of type for a case value, range bound or list element
// (Constant, Integer, Real, WorkingUnits or String node), converted at
// compile time: to int by truncation (clamped to the 32-bit range), to wu by
// the working-unit factors.
CodeEvent constant_event(std::int32_t index, std::int32_t type) {
  const SyntaxNode& node = get_node(index);
  if (type == kTypeString || node.kind() == NodeKind::String) {
    CodeEvent event = blank_event(kOpPushString, 0);
    event.pool = node.pool();
    event.index = node.pool_index();
    return event;
  }
  double value = literal_value(index);
  if (type == kTypeReal) {
    CodeEvent event = blank_event(kOpPushReal, 0);
    event.real = value;
    return event;
  }
  if (type == kTypeWu) {
    // A plain number in a distance context counts master units.
    std::int32_t units = node.kind() == NodeKind::WorkingUnits
                             ? node.positional_units()
                             : to_positional_units(value, 0.0, 0.0);
    return blank_event(kOpPushWu, units);
  }
  return blank_event(kOpPushInt, truncate_to_int32(value));
}

// Records the current output position, as a word address from the code
// start, as the address of label. Reports 0x0DF28064 (aborts) when the label
// table cannot grow.
void place_label(std::int32_t label) {
  if (label < 0)
    return;
  if (label >= g_codegen.label_capacity) {
    std::int32_t capacity = g_codegen.label_capacity;
    while (label >= capacity)
      capacity = grown_capacity(capacity, kLabelGrowth);
    void* grown = std::realloc(g_codegen.labels, sizeof(std::int32_t) * static_cast<std::size_t>(capacity));
    if (grown == nullptr)
      report_error(kMsgOutOfMemory);
    g_codegen.labels = static_cast<std::int32_t*>(grown);
    for (std::int32_t i = g_codegen.label_capacity; i < capacity; ++i)
      g_codegen.labels[i] = -1;
    g_codegen.label_capacity = capacity;
  }
  g_codegen.labels[label] =
      static_cast<std::int32_t>((out_tell() - g_codegen.code_start) / static_cast<std::int64_t>(kWordBytes));
}

}  // namespace

const char* opcode_name(std::int32_t opcode, std::int32_t* type) {
  std::int32_t row;
  if (opcode >= 0 && opcode < kOpcodeLookupLimit) {
    const OpcodeLookup& found = kOpcodeLookup.entries[opcode];
    row = found.row;
    *type = found.type;
  } else {
    row = find_opcode_row(opcode, type);
  }
  return row >= 0 ? kOpcodeNames[row].name : "?";
}

void walk_code(std::int32_t root, CodeSink sink, void* context, std::int32_t* label_counter) {
  PointerSink pointer_sink{sink, context};
  walk(root, pointer_sink, label_counter);
}

void walk_code_lines(std::int32_t root, CodeSink sink, void* context, std::int32_t* label_counter) {
  LinePointerSink line_sink{sink, context, 0, {}};
  walk(root, line_sink, label_counter);
}

void generate_code(std::int32_t root) {
  g_codegen.label_counter = 0;
  g_codegen.code_start = out_tell();
  WriteSink sink;
  walk(root, sink, &g_codegen.label_counter);
  const std::int32_t tail[] = {kOpHalt, 0, kOpEndOfCode, 0};
  out_words(tail, std::size(tail));
}

void patch_jumps() {
  out_seek(g_codegen.code_start, kOutSeekSet);
  if (get_error_class() != 0)
    return;
  // The pass reads and patches the code in the image itself: a stream call
  // per word cost more than the pass.
  std::size_t count = 0;
  unsigned char* code = out_span(&count);
  std::size_t at = 0;
  for (;;) {
    if (at + kWordBytes > count)
      break;
    std::int32_t opcode = load_word(code + at);
    at += kWordBytes;
    if (opcode == kOpEndOfCode) {
      out_seek(g_codegen.code_start + static_cast<std::int64_t>(at), kOutSeekSet);
      return;
    }
    if (opcode == kOpPushReal || opcode == kOpPushString || opcode == kOpPushSeries) {
      at += kWideOperandBytes;
      continue;
    }
    if (at + kWordBytes > count)
      break;
    if (opcode == kOpJumpIfZero || opcode == kOpJump)
      store_word(code + at, label_address(load_word(code + at)));
    at += kWordBytes;
  }
  // The code ran past what was written without an end marker.
  out_seek(g_codegen.code_start + static_cast<std::int64_t>(at), kOutSeekSet);
  report_error(kMsgCannotRead);
}

std::int32_t label_address(std::int32_t label) {
  if (label < 0 || label >= g_codegen.label_capacity)
    return -1;
  return g_codegen.labels[label];
}

void reset_label_counter() { g_codegen.label_counter = 0; }

void free_labels() {
  std::free(g_codegen.labels);
  g_codegen.labels = nullptr;
  g_codegen.label_capacity = 0;
  g_codegen.label_counter = 0;
}
