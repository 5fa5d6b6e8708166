#include "backend/assembly_listing.h"

#include "backend/codegen.h"
#include "backend/output_stream.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"

namespace {

// The listing's state for one output.
struct AssemblyListingState {
  std::int32_t label_counter = 0;  // next label number, as the generator counts
};

AssemblyListingState g_listing;

const char* suffix(std::int32_t type) {
  return type >= 0 && type < kValueTypeCount ? kTypeSuffixes[type] : "";
}

// The sink of the listing: one line per instruction or label.
void list_event(const CodeEvent& event, void*) {
  std::int32_t type = -1;
  const char* name = opcode_name(event.opcode, &type);
  switch (event.opcode) {
    case kOpPlaceLabel:
      out_printf("label%d:\n", event.operand);
      return;
    case kOpPushInt:
      if (event.constant >= 0)
        out_printf("\tpush_i\t\t%d\t(%s)\n", event.operand, const_name(event.constant));
      else
        out_printf("\tpush_i\t\t%ld\n", static_cast<long>(event.operand));
      return;
    case kOpPushReal:
      out_printf("\tpush_r\t\t%lf\n", event.real);
      return;
    case kOpPushWu:
      out_printf("\tpush_wu\t\t%ld\n", static_cast<long>(event.operand));
      return;
    case kOpPushString:
      out_printf("\tpush_s\t\t%d %d\t(%s)\n", event.pool, event.index,
                 string_at(event.pool, event.index));
      return;
    case kOpPushSeries:
      out_printf("\tpush_a\t\t%d %d\n", event.pool, event.index);
      return;
    case kOpInVarString:
      out_printf("\tin_v_s\t\t%d\t(%s)\n", event.operand, var_name(event.variable));
      return;
    case kOpJumpIfZero:
    case kOpJump:
      // The jumps of an if with else have one tab before the label.
      out_printf(event.one_tab ? "\t%s\tlabel%d\n" : "\t%s\t\tlabel%d\n", name, event.operand);
      return;
    default:
      break;
  }
  if (event.opcode >= kOpPushVar && event.opcode < kOpPushVar + kValueTypeCount) {
    out_printf("\tpush_v%s\t%d\t(%s)\n", suffix(type), event.operand, var_name(event.variable));
    return;
  }
  if (event.opcode >= kOpAssign && event.opcode < kOpAssign + kValueTypeCount) {
    out_printf("\tassign%s\t%d\t(%s)\n", suffix(type), event.operand, var_name(event.variable));
    return;
  }
  // Everything else is its name and the suffix of its type, if any.
  out_printf("\t%s", name);
  out_printf("%s\n", suffix(type >= 0 ? type : event.type));
}

}  // namespace

void write_assembly_listing(const char* path, std::int32_t root) {
  g_listing.label_counter = 0;
  out_open(0, path, kOutFlagsText);
  walk_code(root, list_event, nullptr, &g_listing.label_counter);
  out_close();
}
