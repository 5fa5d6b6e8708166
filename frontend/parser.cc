#include "frontend/parser.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The parse in progress.
struct ParserState {
  std::int16_t states[kParseStackSize];  // the state stack
  int depth = 0;                         // entries on the state stack
  int lookahead = kNoLookahead;          // table symbol of the lookahead token
  int recovery = 0;                      // tokens still to shift before errors are reported again
  Op list_operator = Op::In;             // operator of the .in. / .ni. test being read
  std::int32_t series_count = kSeriesStart;  // numbers read so far of the series literal
  LargeBlock* input = nullptr;           // the block holding the input, while a parse runs
  std::size_t next_discard = 0;          // lexer position at which to give back read input
  // A parse that keeps ranges: the range and the symbol behind each state on
  // the stack, and how many were on it before the rule being reduced, so
  // that a syntax error at the end of the input can name the if or switch
  // left open. Null in tabvet's parse.
  const std::vector<SourceRange>* places = nullptr;
  const std::vector<int>* symbols = nullptr;
  int reduced_top = 0;
};

ParserState g_parser;

// The input behind the lexer is never read again: once it has read another
// stretch, the part well behind it goes back to the system, so that a large
// source does not hold its memory while the tree that replaces it grows.
constexpr std::size_t kDiscardStretch = std::size_t{2} << 20;  // bytes read between give-backs
constexpr std::size_t kDiscardMargin = std::size_t{64} << 10;  // bytes kept behind the lexer

// Inlined into both instances of parse, as it was into the one parse before
// it kept ranges: a call per token costs tabvet measurably.
[[gnu::always_inline]] inline void give_back_read_input() {
  ParserState& p = g_parser;
  std::size_t position = lexer_position();
  if (p.input == nullptr || position < p.next_discard) return;
  large_block_discard(p.input, 0, position - kDiscardMargin);
  p.next_discard = position + kDiscardStretch;
}

// A syntax error at the end of the input, in a parse that keeps ranges:
// the innermost if or switch still open on the stack is a related place.
void relate_open_block() {
  const ParserState& p = g_parser;
  if (p.symbols == nullptr || p.lookahead != kEndSymbol) return;
  const int if_symbol = pt::yytranslate[kTokenIf];
  const int switch_symbol = pt::yytranslate[kTokenSwitch];
  for (int i = p.reduced_top - 1; i >= 0; --i) {
    const int symbol = (*p.symbols)[static_cast<std::size_t>(i)];
    if (symbol != if_symbol && symbol != switch_symbol) continue;
    set_error_related((*p.places)[static_cast<std::size_t>(i)].start,
                      symbol == if_symbol ? "the if opened here" : "the switch opened here");
    return;
  }
}

// The messages of a syntax error inside the parentheses of an if or a
// switch, where a "!" meant as "not" makes a comment of the rest of the line.
bool is_condition_error(std::uint32_t message) {
  return message == kMsgSyntaxAfterIfParen || message == kMsgSyntaxAfterIfCondition ||
         message == kMsgSyntaxAfterSwitchParen || message == kMsgSyntaxAfterSwitchExpression;
}

// A syntax error in a condition, in a parse that keeps ranges: when a "!"
// after the if or switch began a comment before the error's token, the
// detail says so.
void explain_bang_comment(std::uint32_t message) {
  const ParserState& p = g_parser;
  std::size_t bang = 0;
  std::int32_t bang_line = 0;
  if (p.symbols == nullptr || !is_condition_error(message) || !lexer_last_bang_comment(&bang, &bang_line)) return;
  if (bang >= lexer_token_start()) return;
  const int if_symbol = pt::yytranslate[kTokenIf];
  const int switch_symbol = pt::yytranslate[kTokenSwitch];
  for (int i = p.reduced_top - 1; i >= 0; --i) {
    const int symbol = (*p.symbols)[static_cast<std::size_t>(i)];
    if (symbol != if_symbol && symbol != switch_symbol) continue;
    if ((*p.places)[static_cast<std::size_t>(i)].start > bang) return;
    set_error_detail("\"!\" starts a comment, so the rest of line " + std::to_string(bang_line) +
                     " is not read; write \".ne.\" for \"not equal\"");
    return;
  }
}

// Reports a syntax error found by an error rule, at the current token.
void report_syntax(std::uint32_t message) {
  relate_open_block();
  explain_bang_comment(message);
  set_error_range(lexer_token_start(), lexer_token_end());
  report_error(message, get_line(), get_token_text());
}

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

// Runs a rule's action, the one grammar.y names for it. The actions read the
// lexer's current token and the node stack. The switch has no default, so
// that an action grammar.y names and nothing handles fails the build.
// Inlined into both instances of parse (a call per reduction costs tabvet
// measurably).
[[gnu::always_inline]] inline void run_action(pt::ParseAction action) {
  ParserState& p = g_parser;
  switch (action) {
    case pt::ParseAction::None: break;  // the rule only passes its part on
    case pt::ParseAction::SyntaxStatementList: report_syntax(kMsgSyntaxStatementList); break;
    case pt::ParseAction::If: make_node(NodeKind::If, 0); break;
    case pt::ParseAction::IfElse: make_node(NodeKind::IfElse, 0); break;
    case pt::ParseAction::SyntaxAfterIf: report_syntax(kMsgSyntaxAfterIf); break;
    case pt::ParseAction::SyntaxAfterIfParen: report_syntax(kMsgSyntaxAfterIfParen); break;
    case pt::ParseAction::SyntaxAfterIfCondition: report_syntax(kMsgSyntaxAfterIfCondition); break;
    case pt::ParseAction::SyntaxAfterIfParens: report_syntax(kMsgSyntaxAfterIfParens); break;
    case pt::ParseAction::SyntaxThenStatements: report_syntax(kMsgSyntaxThenStatements); break;
    case pt::ParseAction::Switch: make_node(NodeKind::Switch, 0); break;
    case pt::ParseAction::SyntaxAfterSwitch: report_syntax(kMsgSyntaxAfterSwitch); break;
    case pt::ParseAction::SyntaxAfterSwitchParen: report_syntax(kMsgSyntaxAfterSwitchParen); break;
    case pt::ParseAction::SyntaxAfterSwitchExpression:
      report_syntax(kMsgSyntaxAfterSwitchExpression);
      break;
    case pt::ParseAction::Assign:
      clear_target_pools();
      make_node(NodeKind::Assign, 0);
      break;
    case pt::ParseAction::SyntaxAfterVariable: report_syntax(kMsgSyntaxAfterVariable); break;
    case pt::ParseAction::SyntaxAfterEquals: report_syntax(kMsgSyntaxAfterEquals); break;
    case pt::ParseAction::Stop: make_node(NodeKind::Stop, 0); break;
    case pt::ParseAction::OpenStatements: make_node(NodeKind::Marker, kMarkerStatements); break;
    case pt::ParseAction::Else:  // else closes the then-list and opens the else-list
      make_node(NodeKind::Compound, 0);
      make_node(NodeKind::Marker, kMarkerStatements);
      break;
    case pt::ParseAction::CloseStatements: make_node(NodeKind::Compound, 0); break;
    case pt::ParseAction::SyntaxCaseList: report_syntax(kMsgSyntaxCaseList); break;
    case pt::ParseAction::Case:
      make_node(NodeKind::Compound, 0);
      make_node(NodeKind::Case, 0);
      break;
    case pt::ParseAction::Default:
      make_node(NodeKind::Compound, 0);
      make_node(NodeKind::Default, 0);
      break;
    case pt::ParseAction::SyntaxAfterCase: report_syntax(kMsgSyntaxAfterCase); break;
    case pt::ParseAction::SyntaxAfterCaseValue: report_syntax(kMsgSyntaxAfterCaseValue); break;
    case pt::ParseAction::SyntaxAfterDefault: report_syntax(kMsgSyntaxAfterDefault); break;
    case pt::ParseAction::ValueList: make_node(NodeKind::ValueList, 0); break;
    case pt::ParseAction::Range: make_node(NodeKind::BinaryOp, Op::Range); break;
    case pt::ParseAction::NegateLiteral: negate_last_literal(); break;
    case pt::ParseAction::UnitsMaster: make_node(NodeKind::WorkingUnits, kUnitsMaster); break;
    case pt::ParseAction::UnitsMasterSub:
      make_node(NodeKind::WorkingUnits, kUnitsMaster | kUnitsSub);
      break;
    case pt::ParseAction::UnitsMasterSubPositional:
      make_node(NodeKind::WorkingUnits, kUnitsMaster | kUnitsSub | kUnitsPositional);
      break;
    case pt::ParseAction::UnitsSubPositional:
      make_node(NodeKind::WorkingUnits, kUnitsSub | kUnitsPositional);
      break;
    case pt::ParseAction::UnitsSub: make_node(NodeKind::WorkingUnits, kUnitsSub); break;
    case pt::ParseAction::UnitsPositional:
      make_node(NodeKind::WorkingUnits, kUnitsPositional);
      break;
    case pt::ParseAction::Series:
      make_node(NodeKind::Series, p.series_count);
      p.series_count = kSeriesStart;
      break;
    case pt::ParseAction::SeriesComma: ++p.series_count; break;
    case pt::ParseAction::Add: make_node(NodeKind::BinaryOp, Op::Add); break;
    case pt::ParseAction::Subtract: make_node(NodeKind::BinaryOp, Op::Subtract); break;
    case pt::ParseAction::Multiply: make_node(NodeKind::BinaryOp, Op::Multiply); break;
    case pt::ParseAction::Divide: make_node(NodeKind::BinaryOp, Op::Divide); break;
    case pt::ParseAction::Not: make_node(NodeKind::UnaryOp, Op::Not); break;
    case pt::ParseAction::Negate: make_node(NodeKind::UnaryOp, Op::Negate); break;
    case pt::ParseAction::Ge: make_node(NodeKind::BinaryOp, Op::Ge); break;
    case pt::ParseAction::Le: make_node(NodeKind::BinaryOp, Op::Le); break;
    case pt::ParseAction::Gt: make_node(NodeKind::BinaryOp, Op::Gt); break;
    case pt::ParseAction::Lt: make_node(NodeKind::BinaryOp, Op::Lt); break;
    case pt::ParseAction::Eq: make_node(NodeKind::BinaryOp, Op::Eq); break;
    case pt::ParseAction::Ne: make_node(NodeKind::BinaryOp, Op::Ne); break;
    case pt::ParseAction::Or: make_node(NodeKind::BinaryOp, Op::Or); break;
    case pt::ParseAction::And: make_node(NodeKind::BinaryOp, Op::And); break;
    case pt::ParseAction::ListOp: make_node(NodeKind::ListOp, p.list_operator); break;
    case pt::ParseAction::In:
      p.list_operator = Op::In;
      make_node(NodeKind::Marker, kMarkerValues);
      break;
    case pt::ParseAction::Ni:
      p.list_operator = Op::Ni;
      make_node(NodeKind::Marker, kMarkerValues);
      break;
    case pt::ParseAction::Target:
      set_target_pools(get_token_value());
      make_node(NodeKind::Lvalue, get_token_value());
      break;
    case pt::ParseAction::Real: make_node(NodeKind::Real, 0); break;
    case pt::ParseAction::Integer: make_node(NodeKind::Integer, 0); break;
    case pt::ParseAction::String: make_node(NodeKind::String, get_token_value()); break;
    case pt::ParseAction::Variable: make_node(NodeKind::Variable, get_token_value()); break;
    case pt::ParseAction::Constant: make_node(NodeKind::Constant, get_token_value()); break;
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

// The range of a rule of length symbols whose first symbol's range is
// places[first]: from its first symbol's start to its last symbol's end; a
// rule of no symbols is an empty range behind the symbol before it.
SourceRange rule_range(const std::vector<SourceRange>& places, int first, int length) {
  if (length == 0) {
    std::size_t behind = first > 0 ? places[static_cast<std::size_t>(first) - 1].end : 0;
    return SourceRange{behind, behind};
  }
  return SourceRange{places[static_cast<std::size_t>(first)].start,
                     places[static_cast<std::size_t>(first + length) - 1].end};
}

// Parses the lexer's current input. Returns kParseAccepted or
// kParseAbandoned. With kRanges, a stack beside the state stack keeps the
// range of the symbol that led to each state (a token's own, a rule's from
// its first symbol's start to its last symbol's end), and each rule's range
// goes to the syntax tree before its action runs; tabvet's parse is the one
// without, which does none of this.
template <bool kRanges>
int parse() {
  ParserState& p = g_parser;
  p.depth = 0;
  p.lookahead = kNoLookahead;
  p.recovery = 0;
  int state = 0;
  bool push = true;  // false when an error retries the state on top
  std::vector<SourceRange> places;  // with kRanges: per state on the stack, its symbol's range
  std::vector<int> symbols;         // with kRanges: per state on the stack, its symbol
  SourceRange place;                // with kRanges: the range of the state pushed next
  int symbol = 0;                   // with kRanges: the symbol of the state pushed next
  p.places = nullptr;
  p.symbols = nullptr;
  if constexpr (kRanges) {
    places.resize(kParseStackSize);
    symbols.resize(kParseStackSize);
    p.places = &places;
    p.symbols = &symbols;
  }
  for (;;) {
    if (push) {
      if (p.depth >= kParseStackSize) {
        // Abandoning silently would let the compile go on with a partial
        // tree: report it as a syntax error at the current token instead.
        report_syntax(kMsgSyntaxStatementList);
        return kParseAbandoned;
      }
      p.states[p.depth] = static_cast<std::int16_t>(state);
      if constexpr (kRanges) {
        places[static_cast<std::size_t>(p.depth)] = place;
        symbols[static_cast<std::size_t>(p.depth)] = symbol;
      }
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
      if constexpr (kRanges) {
        place = SourceRange{lexer_token_start(), lexer_token_end()};
        symbol = p.lookahead;
      }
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
      if constexpr (kRanges) {
        place = rule_range(places, p.depth, length);
        symbol = pt::yyr1[rule];
        p.reduced_top = p.depth + length;
        set_reduction_range(place.start, place.end);
      }
      run_action(pt::kRuleAction[rule]);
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
    // The error token stands where the token it was found at begins.
    if constexpr (kRanges) {
      place = SourceRange{lexer_token_start(), lexer_token_start()};
      symbol = kErrorSymbol;
    }
    state = target;  // shift the error token
  }
}

// Parses the lexer's current input, keeping ranges when the syntax tree
// records them.
int parse_input() { return node_ranges_recorded() ? parse<true>() : parse<false>(); }

}  // namespace

int parse_buffer(const char* data, std::size_t size) {
  reset_for_input();
  InputBuffer buffer;
  char* copy = input_room(&buffer, size + 1);
  if (size > 0) std::memcpy(copy, data, size);
  copy[size] = '\n';
  lexer_set_input(copy, size + 1);
  return parse_input();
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
  parse_input();
}
