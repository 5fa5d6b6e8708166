#include "backend/assembly_listing.h"

#include "backend/codegen.h"
#include "backend/output_stream.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"

namespace {

// The listing's state for one output.
struct AssemblyListingState {
  std::int32_t label_counter = 0;  // next label number, as the generator counts
  OutText text;                    // lines not yet handed to the stream
};

AssemblyListingState g_listing;

// Frees the text buffer also when the stream aborts the compile.
struct TextOwner {
  ~TextOwner() { out_text_free(&g_listing.text); }
};

const char* suffix(std::int32_t type) {
  return type >= 0 && type < kValueTypeCount ? kTypeSuffixes[type] : "";
}

void put(const char* chars) { out_text_append(&g_listing.text, chars); }

void put_number(std::int64_t value) { out_text_decimal(&g_listing.text, value); }

// "\t(name)\n": the name that follows a number on a line.
void put_name(const char* name) {
  put("\t(");
  put(name);
  put(")\n");
}

// The sink of the listing: one line per instruction or label. The lines are
// formatted here rather than by printf; each says which printf format it
// matches, and the listing tests pin the bytes.
void list_event(const CodeEvent& event, void*) {
  std::int32_t type = -1;
  const char* name = opcode_name(event.opcode, &type);
  switch (event.opcode) {
    case kOpPlaceLabel:  // "label%d:\n"
      put("label");
      put_number(event.operand);
      put(":\n");
      return;
    case kOpPushInt:
      put("\tpush_i\t\t");
      put_number(event.operand);
      if (event.constant >= 0)  // "\tpush_i\t\t%d\t(%s)\n"
        put_name(const_name(event.constant));
      else  // "\tpush_i\t\t%ld\n"
        put("\n");
      return;
    case kOpPushReal:  // "\tpush_r\t\t%lf\n"
      put("\tpush_r\t\t");
      out_text_fixed(&g_listing.text, event.real);
      put("\n");
      return;
    case kOpPushWu:  // "\tpush_wu\t\t%ld\n"
      put("\tpush_wu\t\t");
      put_number(event.operand);
      put("\n");
      return;
    case kOpPushString:  // "\tpush_s\t\t%d %d\t(%s)\n"
      put("\tpush_s\t\t");
      put_number(event.pool);
      put(" ");
      put_number(event.index);
      put_name(string_at(event.pool, event.index));
      return;
    case kOpPushSeries:  // "\tpush_a\t\t%d %d\n"
      put("\tpush_a\t\t");
      put_number(event.pool);
      put(" ");
      put_number(event.index);
      put("\n");
      return;
    case kOpInVarString:  // "\tin_v_s\t\t%d\t(%s)\n"
      put("\tin_v_s\t\t");
      put_number(event.operand);
      put_name(var_name(event.variable));
      return;
    case kOpJumpIfZero:
    case kOpJump:
      // "\t%s\tlabel%d\n" for the jumps of an if with else, which have one
      // tab before the label; "\t%s\t\tlabel%d\n" for all others.
      put("\t");
      put(name);
      put(event.one_tab ? "\tlabel" : "\t\tlabel");
      put_number(event.operand);
      put("\n");
      return;
    default:
      break;
  }
  if (event.opcode >= kOpPushVar && event.opcode < kOpPushVar + kValueTypeCount) {
    // "\tpush_v%s\t%d\t(%s)\n"
    put("\tpush_v");
    put(suffix(type));
    put("\t");
    put_number(event.operand);
    put_name(var_name(event.variable));
    return;
  }
  if (event.opcode >= kOpAssign && event.opcode < kOpAssign + kValueTypeCount) {
    // "\tassign%s\t%d\t(%s)\n"
    put("\tassign");
    put(suffix(type));
    put("\t");
    put_number(event.operand);
    put_name(var_name(event.variable));
    return;
  }
  // Everything else is its name and the suffix of its type, if any.
  put("\t");
  put(name);
  put(suffix(type >= 0 ? type : event.type));
  put("\n");
}

}  // namespace

void write_assembly_listing(const char* path, std::int32_t root) {
  TextOwner owner;
  g_listing.label_counter = 0;
  g_listing.text.length = 0;
  out_open(0, path, kOutFlagsText);
  out_expect(static_cast<std::size_t>(node_count()) * kListingBytesPerNode);
  walk_code(root, list_event, nullptr, &g_listing.label_counter);
  out_text_flush(&g_listing.text);
  out_close();
}
