#include "frontend/parser.h"

#include <cstdlib>
#include <cstring>

#include "driver/diagnostics.h"
#include "frontend/lexer.h"
#include "frontend/parse_tables.h"
#include "frontend/syntax_tree.h"
#include "platform/codepage.h"
#include "platform/large_block.h"

namespace {

namespace pt = parse_tables;

constexpr int kNoLookahead = -1;     // no lookahead symbol has been read
constexpr int kEndSymbol = 0;        // the end of input, as a table symbol
constexpr int kErrorSymbol = 1;      // the error token, as a table symbol
constexpr int kUndefinedSymbol = 2;  // a token the grammar does not know
constexpr int kErrorTokenNumber = 256;  // the tables' number for the error token
constexpr int kRecoveryShifts = 3;   // tokens to shift before errors are reported again
constexpr std::int32_t kSeriesStart = 1;  // a series holds its first number before any comma
// The tables number the start rule ($accept) 1, so grammar rule r is table
// rule r + 1.
constexpr int kTableRuleOffset = 1;

// The parse in progress.
struct ParserState {
  std::int16_t states[kParseStackSize];  // the state stack
  std::int32_t values[kParseStackSize];  // the value stack; no action reads it
  int depth = 0;                         // entries on both stacks
  int lookahead = kNoLookahead;          // table symbol of the lookahead token
  int recovery = 0;                      // tokens still to shift before errors are reported again
  std::int32_t error_count = 0;          // syntax errors of this parse
  std::int32_t list_operator = Op::In;   // operator of the .in. / .ni. test being read
  std::int32_t series_count = kSeriesStart;  // numbers read so far of the series literal
  LargeBlock* input = nullptr;           // the block holding the input, while a parse runs
  std::size_t next_discard = 0;          // lexer position at which to give back read input
};

ParserState g_parser;

// Receives the engine's own error texts ("syntax error", "yacc stack
// overflow"). The user sees the error rules' messages only, so it prints
// nothing.
void parser_error(const char* /*text*/) {}

// Receives the label of each node a rule makes, for tracing the parse; the
// program does not print them.
void parser_trace(const char* /*label*/) {}

// The input behind the lexer is never read again: once it has read another
// stretch, the part well behind it goes back to the system, so that a large
// source does not hold its memory while the tree that replaces it grows.
constexpr std::size_t kDiscardStretch = std::size_t{2} << 20;  // bytes read between give-backs
constexpr std::size_t kDiscardMargin = std::size_t{64} << 10;  // bytes kept behind the lexer

void give_back_read_input() {
  ParserState& p = g_parser;
  std::size_t position = lexer_position();
  if (p.input == nullptr || position < p.next_discard) return;
  large_block_discard(p.input, 0, position - kDiscardMargin);
  p.next_discard = position + kDiscardStretch;
}

// Makes a node and traces it.
void make(std::int32_t kind, std::int32_t value, const char* label) {
  make_node(kind, value);
  parser_trace(label);
}

// Reports a syntax error found by an error rule, at the current token.
void report_syntax(std::uint32_t message) { report_error(message, get_line(), get_token_text()); }

int translate(int token) {
  if (token <= 0) return kEndSymbol;
  // No token of the lexer may stand for the error token itself.
  if (token > pt::kMaxUserToken || token == kErrorTokenNumber) return kUndefinedSymbol;
  return pt::yytranslate[token];
}

// The table entry for symbol in state's row, or 0 when the row holds none.
int row_entry(int state, int symbol) {
  int base = pt::yypact[state];
  if (base == pt::kPactDefault) return 0;
  int index = base + symbol;
  if (index < 0 || index > pt::kLastTableIndex || pt::yycheck[index] != symbol) return 0;
  return pt::yytable[index];
}

bool is_error_entry(int entry) {
  return entry == 0 || (pt::kTableHasErrors && entry == pt::kTableError);
}

// The state reached from state over the non-terminal lhs.
int goto_state(int state, int lhs) {
  int nonterminal = lhs - pt::kTokenSymbols;
  int index = pt::yypgoto[nonterminal] + state;
  if (index >= 0 && index <= pt::kLastTableIndex && pt::yycheck[index] == state) {
    return pt::yytable[index];
  }
  return pt::yydefgoto[nonterminal];
}

// Runs the action of rule. The actions read the lexer's current token and
// the node stack, never the value stack. (ORDER RULES: grammar.y numbers the
// rules.)
void run_action(int rule) {
  ParserState& p = g_parser;
  switch (rule) {
    case 3: report_syntax(kMsgSyntaxStatementList); break;
    case 8: make(NodeKind::If, 0, "If Node\n"); break;
    case 9: make(NodeKind::IfElse, 0, "If Else Node\n"); break;
    case 10: report_syntax(kMsgSyntaxAfterIf); break;
    case 11: report_syntax(kMsgSyntaxAfterIfParen); break;
    case 12: report_syntax(kMsgSyntaxAfterIfCondition); break;
    case 13: report_syntax(kMsgSyntaxAfterIfParens); break;
    case 14: report_syntax(kMsgSyntaxThenStatements); break;
    case 15: make(NodeKind::Switch, 0, "Switch Node\n"); break;
    case 16: report_syntax(kMsgSyntaxAfterSwitch); break;
    case 17: report_syntax(kMsgSyntaxAfterSwitchParen); break;
    case 18: report_syntax(kMsgSyntaxAfterSwitchExpression); break;
    case 19:
      clear_target_pools();
      make(NodeKind::Assign, 0, "Assign Node\n");
      break;
    case 20: report_syntax(kMsgSyntaxAfterVariable); break;
    case 21: report_syntax(kMsgSyntaxAfterEquals); break;
    case 22: make(NodeKind::Stop, 0, "Stop Node\n"); break;
    case 23: make(NodeKind::Marker, kMarkerStatements, "Marker Comp Node\n"); break;
    case 24:  // else closes the then-list and opens the else-list
      make(NodeKind::Compound, 0, "Comp Node\n");
      make(NodeKind::Marker, kMarkerStatements, "Marker Comp Node\n");
      break;
    case 25: make(NodeKind::Compound, 0, "Comp Node\n"); break;
    case 26: make(NodeKind::Marker, kMarkerStatements, "Marker Comp Node\n"); break;
    case 27: make(NodeKind::Compound, 0, "Comp Node\n"); break;
    case 30: report_syntax(kMsgSyntaxCaseList); break;
    case 31:
      make(NodeKind::Compound, 0, "Comp Node\n");
      make(NodeKind::Case, 0, "Case Node\n");
      break;
    case 32:
      make(NodeKind::Compound, 0, "Conp Node\n");
      make(NodeKind::Default, 0, "Default Node\n");
      break;
    case 33: report_syntax(kMsgSyntaxAfterCase); break;
    case 34: report_syntax(kMsgSyntaxAfterCaseValue); break;
    case 35: report_syntax(kMsgSyntaxAfterDefault); break;
    case 36: make(NodeKind::Marker, kMarkerStatements, "Marker Comp Node\n"); break;
    case 37:
    case 38: make(NodeKind::ValueList, 0, "List Node\n"); break;
    case 43: make(NodeKind::BinaryOp, Op::Range, "Range Node\n"); break;
    case 44:
    case 46: negate_last_literal(); break;
    case 51:
    case 52: make(NodeKind::WorkingUnits, kUnitsMaster, "Working Units: MU\n"); break;
    case 53:
    case 54:
      make(NodeKind::WorkingUnits, kUnitsMaster | kUnitsSub, "Working Units: MU : SU\n");
      break;
    case 55:
      make(NodeKind::WorkingUnits, kUnitsMaster | kUnitsSub | kUnitsPositional,
           "Working Units: MU : SU : PU\n");
      break;
    case 56:
      make(NodeKind::WorkingUnits, kUnitsSub | kUnitsPositional, "Working Units: SU : PU\n");
      break;
    case 57:
    case 58: make(NodeKind::WorkingUnits, kUnitsSub, "Working Units: SU\n"); break;
    case 59: make(NodeKind::WorkingUnits, kUnitsPositional, "Working Units: PU\n"); break;
    case 60:
      make(NodeKind::Series, p.series_count, "Numeric List\n");
      p.series_count = kSeriesStart;
      break;
    case 63:
      ++p.series_count;
      parser_trace("Num Sep\n");
      break;
    case 64: make(NodeKind::BinaryOp, Op::Add, "Add\n"); break;
    case 65: make(NodeKind::BinaryOp, Op::Subtract, "Sub\n"); break;
    case 66: make(NodeKind::BinaryOp, Op::Multiply, "Mul\n"); break;
    case 67: make(NodeKind::BinaryOp, Op::Divide, "Div\n"); break;
    case 68: make(NodeKind::UnaryOp, Op::Not, "Not\n"); break;
    case 69: make(NodeKind::UnaryOp, Op::Negate, "Uminus\n"); break;
    case 70: make(NodeKind::BinaryOp, Op::Ge, "GE\n"); break;
    case 71: make(NodeKind::BinaryOp, Op::Le, "LE\n"); break;
    case 72: make(NodeKind::BinaryOp, Op::Gt, "GT\n"); break;
    case 73: make(NodeKind::BinaryOp, Op::Lt, "LT\n"); break;
    case 74: make(NodeKind::BinaryOp, Op::Eq, "EQ\n"); break;
    case 75: make(NodeKind::BinaryOp, Op::Ne, "NE\n"); break;
    case 76: make(NodeKind::BinaryOp, Op::Or, "OR\n"); break;
    case 77: make(NodeKind::BinaryOp, Op::And, "AND\n"); break;
    case 78: make(NodeKind::ListOp, p.list_operator, "Listop\n"); break;
    case 85:
      p.list_operator = Op::In;
      make(NodeKind::Marker, kMarkerValues, "IN\n");
      break;
    case 86:
      p.list_operator = Op::Ni;
      make(NodeKind::Marker, kMarkerValues, "NI\n");
      break;
    case 87:
      set_target_pools(get_token_value());
      make(NodeKind::Lvalue, get_token_value(), "Lvalue\n");
      break;
    case 88: make(NodeKind::Real, 0, "Real\n"); break;
    case 90: make(NodeKind::Integer, 0, "Integer\n"); break;
    case 91: make(NodeKind::String, get_token_value(), "String\n"); break;
    case 92: make(NodeKind::Variable, get_token_value(), "Variable\n"); break;
    case 93: make(NodeKind::Constant, get_token_value(), "Constant\n"); break;
    default: break;  // rules that only pass their part on
  }
}

// Frees the input buffer when its reader leaves, a fatal error included, and
// takes it away from the lexer first so no dangling input is left behind.
// The buffer is a large block: a source of many megabytes then costs few
// page faults.
struct InputBuffer {
  LargeBlock block;  // the file's bytes and the added newline
  ~InputBuffer() {
    if (block.base != nullptr) lexer_set_input(nullptr, 0);
    if (g_parser.input == &block) g_parser.input = nullptr;
    large_block_free(&block);
  }
};

// Room for length bytes of input in buffer, and the node pool told what is
// coming. The buffer is committed whole at once, which lays a large one out
// in large pages. It takes its address space before the node pool sizes its
// own: the source is needed whole, while the pool's range is a guess that
// gives way under an address-space limit. Raises out of memory (fatal).
char* input_room(InputBuffer* buffer, std::size_t length) {
  if (!large_block_reserve(&buffer->block, length) || !large_block_grow(&buffer->block, length))
    report_error(kMsgOutOfMemory);
  expect_source_size(length);
  g_parser.input = &buffer->block;
  g_parser.next_discard = kDiscardStretch;
  return buffer->block.base;
}

// Resets the lexer and the parser's per-input state before a parse.
void reset_for_input() {
  lexer_reset();
  g_parser.series_count = kSeriesStart;
}

}  // namespace

int parse() {
  ParserState& p = g_parser;
  p.depth = 0;
  p.lookahead = kNoLookahead;
  p.recovery = 0;
  p.error_count = 0;
  int state = 0;
  bool push = true;  // false when an error retries the state on top
  for (;;) {
    if (push) {
      if (p.depth >= kParseStackSize) {
        parser_error("yacc stack overflow");
        // Abandoning silently would let the compile go on with a partial
        // tree: report it as a syntax error at the current token instead.
        report_syntax(kMsgSyntaxStatementList);
        return kParseAbandoned;
      }
      p.states[p.depth] = static_cast<std::int16_t>(state);
      p.values[p.depth] = 0;
      ++p.depth;
      if (state == pt::kFinalState) return kParseAccepted;
    }
    push = true;

    // Read a lookahead only where the state shifts some token: the leaf
    // rules reduce by default, while their token is still the current one.
    int entry = 0;
    if (pt::yypact[state] != pt::kPactDefault) {
      if (p.lookahead == kNoLookahead) {
        p.lookahead = translate(next_token());
        give_back_read_input();
      }
      entry = row_entry(state, p.lookahead);
    }
    if (entry > 0) {  // shift
      state = entry;
      p.lookahead = kNoLookahead;
      if (p.recovery > 0) --p.recovery;
      continue;
    }
    int rule = 0;
    if (entry < 0 && !is_error_entry(entry)) {
      rule = -entry;
    } else if (entry == 0) {
      rule = pt::yydefact[state];
    }

    if (rule > 0) {
      int length = pt::yyr2[rule];
      p.depth -= length;
      run_action(rule - kTableRuleOffset);
      state = goto_state(p.states[p.depth - 1], pt::yyr1[rule]);
      continue;
    }

    // A syntax error.
    if (p.recovery == kRecoveryShifts) {
      // Nothing was shifted since the last error: drop the token and try
      // again in the same state.
      if (p.lookahead == kNoLookahead) p.lookahead = translate(next_token());
      if (p.lookahead == kEndSymbol) return kParseAbandoned;
      p.lookahead = kNoLookahead;
      push = false;
      continue;
    }
    if (p.recovery == 0) {
      parser_error("syntax error");
      ++p.error_count;
    }
    p.recovery = kRecoveryShifts;
    // No error rule lies inside a series literal, so recovery always leaves
    // the one being read: forget its count, or the next series would take
    // the abandoned one's numbers and report a wrong length.
    p.series_count = kSeriesStart;
    int target = 0;
    while (p.depth > 0) {
      target = row_entry(p.states[p.depth - 1], kErrorSymbol);
      if (target > 0) break;
      --p.depth;
    }
    if (p.depth == 0) return kParseAbandoned;
    state = target;  // shift the error token
  }
}

std::int32_t parse_error_count() { return g_parser.error_count; }

int parse_buffer(const char* data, std::size_t size) {
  reset_for_input();
  InputBuffer buffer;
  char* copy = input_room(&buffer, size + 1);
  if (size > 0) std::memcpy(copy, data, size);
  copy[size] = '\n';
  lexer_set_input(copy, size + 1);
  return parse();
}

void read_source(const char* path) {
  SourceText text;
  int read = read_source_text(path, &text);
  parse_source_text(path, &text, read);
}

void parse_source_text(const char* path, SourceText* text, int read) {
  if (read == kSourceCannotOpen) report_error(kMsgCannotOpen, 0, path_for_message(path).c_str());
  if (read != kSourceRead) report_error(kMsgCannotRead);
  reset_for_input();
  // The buffer owns the text from here on, and frees it however the parse
  // ends; the text is left empty.
  InputBuffer buffer;
  buffer.block = text->block;
  std::size_t size = text->size;
  text->block = LargeBlock();
  text->size = 0;
  if (size == 0) report_error(kMsgCannotRead);  // an empty table is no table
  std::size_t length = size + 1;
  if (!large_block_grow(&buffer.block, length)) report_error(kMsgOutOfMemory);
  expect_source_size(length);
  g_parser.input = &buffer.block;
  g_parser.next_discard = kDiscardStretch;
  // The added newline ends the last token of a file without a final newline.
  buffer.block.base[size] = '\n';
  lexer_set_input(buffer.block.base, length);
  parse();
}
