#include "backend/structure_listing.h"

#include <cstdlib>

#include "backend/output_stream.h"
#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"

namespace {

constexpr const char* kIndent = "    ";       // one level of nesting
constexpr std::int32_t kWalkGrowth = 4096;    // work stack grows by this many frames

// Text of each operator (ORDER OPERATORS).
constexpr const char* kOperatorTexts[] = {
    " >= ",   // 0
    " <= ",   // 1
    " > ",    // 2
    " < ",    // 3
    " == ",   // 4
    " != ",   // 5
    " || ",   // 6
    " && ",   // 7
    " + ",    // 8
    " - ",    // 9
    " * ",    // 10
    " / ",    // 11
    " + ",    // 12 concatenation
    " .. ",   // 13 range
    " - ",    // 14 negation
    " ! ",    // 15 not
    " IN ",   // 16
    " NI ",   // 17
};
static_assert(std::size(kOperatorTexts) == kOpCount, "a text for every operator");

// What a frame of the work stack asks for.
enum ListAction : std::int32_t {
  kNode,      // write node, then the members that follow it in its list
  kText,      // write text
  kIndented,  // indent, then write text
  kDeeper,    // one level of nesting more
  kShallower, // one level less
};

struct ListFrame {
  ListAction action;   // what to do
  std::int32_t node;   // the node of kNode
  const char* text;    // the text of kText / kIndented
};

// The listing's state for one output.
struct StructureListingState {
  std::int32_t depth = 0;         // nesting depth, in indentation levels
  ListFrame* frames = nullptr;    // pending work, popped last-in first-out
  std::int32_t count = 0;         // frames in use
  std::int32_t capacity = 0;      // frames allocated
  OutText text;                   // text not yet handed to the stream
};

StructureListingState g_structure;

void free_frames() {
  std::free(g_structure.frames);
  g_structure.frames = nullptr;
  g_structure.count = 0;
  g_structure.capacity = 0;
  out_text_free(&g_structure.text);
}

// The listing formats its text itself rather than through printf, which cost
// more per leaf than the walk; each piece says which printf format it matches.
void put(const char* chars) { out_text_append(&g_structure.text, chars); }

void push(ListAction action, std::int32_t node = kNoNode, const char* text = nullptr) {
  if (action == kNode && node == kNoNode)
    return;
  if (g_structure.count + 1 >= g_structure.capacity) {
    std::int32_t capacity = grown_capacity(g_structure.capacity, kWalkGrowth);
    void* grown = std::realloc(g_structure.frames, sizeof(ListFrame) * static_cast<std::size_t>(capacity));
    if (grown == nullptr)
      report_error(kMsgOutOfMemory);
    g_structure.frames = static_cast<ListFrame*>(grown);
    g_structure.capacity = capacity;
  }
  g_structure.frames[g_structure.count++] = ListFrame{action, node, text};
}

void indent() {
  for (std::int32_t level = 0; level < g_structure.depth; ++level)
    put(kIndent);
}

const char* operator_text(Op op) {
  if (op_index(op) >= kOpCount)
    return " ? ";
  return kOperatorTexts[op_index(op)];
}

// Writes "(tag text)" for the leaves printed with "(tag %s)".
void put_tagged(const char* tag, const char* text) {
  put(tag);
  put(text);
  put(")");
}

void write_leaf(const SyntaxNode& node) {
  OutText* text = &g_structure.text;
  switch (node.kind()) {
    case NodeKind::Constant:  // "(const %s)"
      put_tagged("(const ", node.constant() >= 0 ? const_name(node.constant()) : "");
      break;
    case NodeKind::Lvalue:  // "(lval %s)"
      put_tagged("(lval ", var_name(node.variable()));
      break;
    case NodeKind::Variable:  // "(var %s)"
      put_tagged("(var ", var_name(node.variable()));
      break;
    case NodeKind::Integer:  // "(int %ld)"
      put("(int ");
      out_text_decimal(text, node.integer_value());
      put(")");
      break;
    case NodeKind::Real:  // "(real %lf)"
      put("(real ");
      out_text_fixed(text, node.real_value());
      put(")");
      break;
    case NodeKind::WorkingUnits:  // "(wu %ld)"
      put("(wu ");
      out_text_decimal(text, node.positional_units());
      put(")");
      break;
    case NodeKind::String:  // "(string %s)"
      put_tagged("(string ", string_at(node.pool(), node.pool_index()));
      break;
    case NodeKind::Series: {  // "(series", " %lf" per value, ")"
      SeriesView series = series_at(node.pool(), node.pool_index());
      put("(series");
      for (std::int32_t i = 0; i < series.n; ++i) {
        put(" ");
        out_text_fixed(text, series.values[i]);
      }
      put(")");
      break;
    }
    default:
      break;  // Marker: nothing
  }
}

// Writes one node: its text at once where it has no parts, otherwise its
// parts pushed in reverse order of writing.
void write_node(std::int32_t index) {
  const SyntaxNode node = get_node(index);
  // The members after this one in its list wait below its own parts; a list
  // node's next is its first member instead.
  if (node.kind() != NodeKind::Compound && node.kind() != NodeKind::ValueList)
    push(kNode, node.next_member());
  switch (node.kind()) {
    case NodeKind::Compound:
      push(kIndented, kNoNode, "}\n");
      push(kShallower);
      push(kNode, node.first_member());
      push(kDeeper);
      push(kIndented, kNoNode, "{\n");
      break;
    case NodeKind::ValueList:
      push(kText, kNoNode, "] ");
      push(kNode, node.first_member());
      push(kText, kNoNode, " [");
      break;
    case NodeKind::If:
      push(kNode, node.then_part());
      push(kText, kNoNode, ")\n");
      push(kNode, node.condition());
      push(kIndented, kNoNode, "IF (");
      break;
    case NodeKind::IfElse:
      push(kNode, node.else_part());
      push(kIndented, kNoNode, "ELSE\n");
      push(kNode, node.then_part());
      push(kText, kNoNode, ")\n");
      push(kNode, node.condition());
      push(kIndented, kNoNode, "IF (");
      break;
    case NodeKind::Switch:
      push(kNode, node.cases());
      push(kText, kNoNode, ")\n");
      push(kNode, node.selector());
      push(kIndented, kNoNode, "SWITCH (");
      break;
    case NodeKind::Case:
      push(kNode, node.body());
      push(kText, kNoNode, ":\n");
      push(kNode, node.case_value());
      push(kIndented, kNoNode, "CASE ");
      break;
    case NodeKind::Default:
      push(kNode, node.body());
      push(kIndented, kNoNode, "DEFAULT:\n");
      break;
    case NodeKind::Stop:
      indent();
      put("STOP\n");
      break;
    case NodeKind::Assign:
      push(kText, kNoNode, ";\n");
      push(kNode, node.value());
      push(kText, kNoNode, " = ");
      push(kNode, node.target());
      push(kIndented, kNoNode, "");
      break;
    case NodeKind::BinaryOp:
      push(kText, kNoNode, operator_text(node.op()));
      push(kNode, node.right());
      push(kNode, node.left());
      break;
    case NodeKind::ListOp:
      push(kText, kNoNode, operator_text(node.op()));
      push(kNode, node.value_list());
      push(kNode, node.tested());
      break;
    case NodeKind::UnaryOp:
      push(kText, kNoNode, operator_text(node.op()));
      push(kNode, node.operand());
      break;
    default:
      write_leaf(node);
      break;
  }
}

// Frees the work stack also when the output stream aborts the compile.
struct FramesOwner {
  ~FramesOwner() { free_frames(); }
};

}  // namespace

void write_structure_listing(const char* path, std::int32_t root) {
  FramesOwner owner;
  g_structure.depth = 0;
  g_structure.count = 0;
  g_structure.text.length = 0;
  out_open(0, path, kOutFlagsText);
  out_expect(static_cast<std::size_t>(node_count()) * kListingBytesPerNode);
  push(kNode, root);
  while (g_structure.count > 0) {
    ListFrame frame = g_structure.frames[--g_structure.count];
    switch (frame.action) {
      case kNode:
        write_node(frame.node);
        break;
      case kIndented:
        indent();
        put(frame.text);
        break;
      case kText:
        put(frame.text);
        break;
      case kDeeper:
        ++g_structure.depth;
        break;
      case kShallower:
        --g_structure.depth;
        break;
    }
  }
  out_text_flush(&g_structure.text);
  out_close();
}
