#ifndef TABVET_FRONTEND_TREE_TEXT_TEST_H_
#define TABVET_FRONTEND_TREE_TEXT_TEST_H_

// Test support shared by the front end's and the back end's tests: trees
// made from pen-table text, and trees written back as text.
//
// parse_tree and analyzed_tree make a tree the way a compile does, with the
// real parser and the real analysis, so every test tree is one a table can
// really produce. describe writes a tree as a short S-expression, so tests
// compare whole trees as strings instead of reading node after node.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "backend/semantic.h"
#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree.h"
#include "frontend/working_units.h"

namespace tree_text {

// Starts a fresh compile and parses text as a whole table with the default
// working-unit factors, as the compile driver does: a marker lets the root
// gather every top-level statement, then the parse, then the root Compound.
// Returns the root and leaves the node stack empty; *result gets the
// parse's result. Messages and the error class are the parse's.
inline std::int32_t parse_tree(std::string_view text, int* result = nullptr) {
  reset_compile();
  set_working_units(kDefaultSuPerMu, kDefaultPuPerSu);
  make_node(NodeKind::Marker, kMarkerStatements);
  int parsed = parse_buffer(text.data(), text.size());
  if (result != nullptr) *result = parsed;
  make_node(NodeKind::Compound, 0);
  std::int32_t root = pop_node();
  reset_node_stack();
  return root;
}

// parse_tree, then semantic analysis of the root as the compile driver runs
// it. A parse that reports an error fails the test and is not analysed, as
// a compile stops there too.
inline std::int32_t analyzed_tree(std::string_view text) {
  std::int32_t root = parse_tree(text);
  if (get_error_class() != 0) {
    ADD_FAILURE() << "the parse of \"" << text << "\" reported an error";
    return root;
  }
  analyze(root);
  return root;
}

// The index of the statement at position (0 for the first) of the list
// node root, or kNoNode when the list is shorter.
inline std::int32_t statement(std::int32_t root, int position) {
  std::int32_t at = get_node(root).first_member();
  for (int i = 0; i < position && at != kNoNode; ++i) at = get_node(at).next_member();
  return at;
}

// The value of the assignment at position of the list node root: the
// expression to hand to constant_value and the like.
inline std::int32_t assigned_value(std::int32_t root, int position = 0) {
  std::int32_t assign = statement(root, position);
  return assign == kNoNode ? kNoNode : get_node(assign).value();
}

// The operator as the source writes it; "cat" for the concatenation
// analysis makes of a sum of strings, ".." for a range.
inline const char* op_text(Op op) {
  switch (op) {
    case Op::Ge: return ".ge.";
    case Op::Le: return ".le.";
    case Op::Gt: return ".gt.";
    case Op::Lt: return ".lt.";
    case Op::Eq: return ".eq.";
    case Op::Ne: return ".ne.";
    case Op::Or: return ".or.";
    case Op::And: return ".and.";
    case Op::Add: return "+";
    case Op::Subtract: return "-";
    case Op::Multiply: return "*";
    case Op::Divide: return "/";
    case Op::Concatenate: return "cat";
    case Op::Range: return "..";
    case Op::Negate: return "neg";
    case Op::Not: return ".not.";
    case Op::In: return ".in.";
    case Op::Ni: return ".ni.";
    default: return "?op";
  }
}

// What describe shows.
enum class Show {
  kTree,   // the tree the parser made
  kTypes,  // and what analysis wrote on it
};

// The suffix of a type analysis recorded: the listing's "_i", "_r", ...,
// "_x" for none (kNoType).
inline std::string type_suffix(std::int32_t type) {
  if (type >= 0 && type < kValueTypeCount) return kTypeSuffixes[type];
  if (type == kNoType) return "_x";
  return "_?" + std::to_string(type);
}

// The opening of a conversion's wrapper, "" for none.
inline const char* conversion_open(std::int32_t conversion) {
  switch (conversion) {
    case kConvNone: return "";
    case kConvRealToInt: return "(r>i ";
    case kConvRealToWu: return "(r>wu ";
    case kConvIntToReal: return "(i>r ";
    case kConvIntToWu: return "(i>wu ";
    case kConvWuToInt: return "(wu>i ";
    case kConvWuToReal: return "(wu>r ";
    default: return "(conv? ";
  }
}

// Writes the tree under root as an S-expression:
//
//   {s1 s2}  statement list      (if C {..} {..})   (switch E {..})
//   (case V {..})   (default {..})   (= weight V)   stop
//   (op L R), op as written: (.eq. level 5), (+ 1 2), (.. 1 3) a range
//   (neg X)  (.not. X)  (.in. X [v1 v2])
//   level  a variable      mm  a constant, <unknown> for an unknown word
//   (lvalue weight)  an assignment's variable left behind by a syntax error
//   5  2.5r  wu120  'text' (pool 0)  'text'@2 (pool 2)  (series0 1 2 3)
//
// With Show::kTypes each node analysis annotates carries its type as a
// suffix ((.eq._r ...), (=_i ...), (case_s ...), _x for none) and every
// converted operand is wrapped in its conversion: (i>r level). Works without
// recursion, so trees of any depth and lists of any length can be described.
inline std::string describe(std::int32_t root, Show show = Show::kTree) {
  const bool types = show == Show::kTypes;
  // Output still to come, last first. A node writes its opening at once and
  // leaves the rest here: its children, fixed texts, and the members of a
  // list one at a time.
  struct Part {
    enum Kind : std::int32_t { kText, kNode, kFirstMember, kNextMember } kind;
    std::int32_t node;  // kNode: the node; k...Member: the member, kNoNode at the end
    const char* text;   // kText: the text; k...Member: the list's closing text
  };
  std::vector<Part> pending;
  pending.push_back({Part::kNode, root, nullptr});
  std::string out;
  std::vector<Part> parts;  // one node's deferred parts, in order
  auto text = [&parts](const char* piece) { parts.push_back({Part::kText, 0, piece}); };
  auto child = [&parts](std::int32_t node) { parts.push_back({Part::kNode, node, nullptr}); };
  // A child under the conversion analysis recorded for it.
  auto converted = [&](std::int32_t node, std::int32_t conversion) {
    const char* open = types ? conversion_open(conversion) : "";
    if (open[0] != '\0') text(open);
    child(node);
    if (open[0] != '\0') text(")");
  };
  auto suffix = [&](std::int32_t type) { return types ? type_suffix(type) : std::string(); };

  while (!pending.empty()) {
    Part part = pending.back();
    pending.pop_back();
    if (part.kind == Part::kText) {
      out += part.text;
      continue;
    }
    if (part.kind != Part::kNode) {
      if (part.node == kNoNode) {
        out += part.text;
        continue;
      }
      if (part.kind == Part::kNextMember) out += ' ';
      pending.push_back({Part::kNextMember, get_node(part.node).next_member(), part.text});
      pending.push_back({Part::kNode, part.node, nullptr});
      continue;
    }
    std::int32_t index = part.node;
    if (index < 0 || index >= node_count()) {
      out += index == kNoNode ? "<none>" : "<" + std::to_string(index) + ">";
      continue;
    }
    const SyntaxNode node = get_node(index);
    parts.clear();
    char number[64];
    switch (node.kind()) {
      case NodeKind::Compound:
      case NodeKind::ValueList: {
        bool statements = node.kind() == NodeKind::Compound;
        out += statements ? '{' : '[';
        parts.push_back({Part::kFirstMember, node.first_member(), statements ? "}" : "]"});
        break;
      }
      case NodeKind::If:
      case NodeKind::IfElse:
        out += "(if ";
        child(node.condition());
        text(" ");
        child(node.then_part());
        if (node.kind() == NodeKind::IfElse) {
          text(" ");
          child(node.else_part());
        }
        text(")");
        break;
      case NodeKind::Switch:
        out += "(switch ";
        child(node.selector());
        text(" ");
        child(node.cases());
        text(")");
        break;
      case NodeKind::Case:
        out += "(case" + suffix(node.switch_type()) + " ";
        child(node.case_value());
        text(" ");
        child(node.body());
        text(")");
        break;
      case NodeKind::Default:
        out += "(default ";
        child(node.body());
        text(")");
        break;
      case NodeKind::Assign: {
        out += "(=" + suffix(node.target_type()) + " ";
        std::int32_t target = node.target();
        // The target reads as its name when it is the Lvalue it must be.
        if (target >= 0 && target < node_count() && get_node(target).kind() == NodeKind::Lvalue) {
          out += var_name(get_node(target).variable());
        } else {
          text("(not-lvalue ");
          child(target);
          text(")");
        }
        text(" ");
        converted(node.value(), node.conversion());
        text(")");
        break;
      }
      case NodeKind::BinaryOp:
        out += std::string("(") + op_text(node.op()) + suffix(node.common_type()) + " ";
        converted(node.left(), node.left_conversion());
        text(" ");
        converted(node.right(), node.right_conversion());
        text(")");
        break;
      case NodeKind::UnaryOp:
        out += std::string("(") + op_text(node.op()) + suffix(node.operand_type()) + " ";
        child(node.operand());
        text(")");
        break;
      case NodeKind::ListOp:
        out += std::string("(") + op_text(node.op()) + suffix(node.tested_type()) + " ";
        child(node.tested());
        text(" ");
        child(node.value_list());
        text(")");
        break;
      case NodeKind::Stop: out += "stop"; break;
      case NodeKind::Variable: out += var_name(node.variable()); break;
      case NodeKind::Lvalue: out += std::string("(lvalue ") + var_name(node.variable()) + ")"; break;
      case NodeKind::Constant:
        out += node.constant() >= 0 ? const_name(node.constant()) : "<unknown>";
        break;
      case NodeKind::Integer: out += std::to_string(node.integer_value()); break;
      case NodeKind::Real:
        std::snprintf(number, sizeof number, "%gr", node.real_value());
        out += number;
        break;
      case NodeKind::WorkingUnits: out += "wu" + std::to_string(node.positional_units()); break;
      case NodeKind::String:
        out += "'" + std::string(string_at(node.pool(), node.pool_index())) + "'";
        if (node.pool() != 0) out += "@" + std::to_string(node.pool());
        break;
      case NodeKind::Series: {
        SeriesView view = series_at(node.pool(), node.pool_index());
        out += "(series" + std::to_string(node.pool());
        for (std::int32_t i = 0; i < view.n; ++i) {
          std::snprintf(number, sizeof number, " %g", view.values[i]);
          out += number;
        }
        out += ")";
        break;
      }
      default: out += "<kind" + std::to_string(static_cast<int>(node.kind())) + ">"; break;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
  }
  return out;
}

// Compares two texts too long to print whole, such as the descriptions of
// large trees, showing where they differ.
inline void expect_long_text(const std::string& got, const std::string& expected) {
  if (got == expected) return;
  auto differs = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  std::size_t at = static_cast<std::size_t>(differs.first - got.begin());
  std::size_t from = at > 40 ? at - 40 : 0;
  ADD_FAILURE() << "texts of " << got.size() << " and " << expected.size()
                << " bytes differ at byte " << at << ":\n  " << got.substr(from, 80) << "\n  "
                << expected.substr(from, 80);
}

}  // namespace tree_text

#endif  // TABVET_FRONTEND_TREE_TEXT_TEST_H_
