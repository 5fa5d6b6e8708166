#include "backend/assembly_listing.h"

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

// Room for any number the stream's formatters write: a decimal or a real with
// six decimals (at most 317 characters), so they never reach out_text_room.
constexpr std::size_t kNumberChars = 512;

// The two texts a line goes to: the listing's buffer for the stream, and a
// string. A string's numbers come from the stream's own formatters, through
// a buffer on the stack, so both print numbers alike.
void put(OutText* text, const char* chars) { out_text_append(text, chars); }
void put(std::string* text, const char* chars) { text->append(chars != nullptr ? chars : "(null)"); }
void put_number(OutText* text, std::int64_t value) { out_text_decimal(text, value); }
void put_number(std::string* text, std::int64_t value) {
  char chars[kNumberChars];
  OutText number{chars, 0, sizeof chars};
  out_text_decimal(&number, value);
  text->append(chars, number.length);
}
void put_real(OutText* text, double value) { out_text_fixed(text, value); }
void put_real(std::string* text, double value) {
  char chars[kNumberChars];
  OutText number{chars, 0, sizeof chars};
  out_text_fixed(&number, value);
  text->append(chars, number.length);
}

// "\t(name)\n": the name that follows a number on a line.
template <typename Text>
void put_name(Text* text, const char* name) {
  put(text, "\t(");
  put(text, name);
  put(text, ")\n");
}

// One line per instruction or label. The lines are formatted here rather
// than by printf; each says which printf format it matches, and the listing
// tests pin the bytes.
template <typename Text>
void put_event(const CodeEvent& event, const ListingNames& names, Text* text) {
  std::int32_t type = -1;
  const char* name = opcode_name(event.opcode, &type);
  switch (event.opcode) {
    case kOpPlaceLabel:  // "label%d:\n"
      put(text, "label");
      put_number(text, event.operand);
      put(text, ":\n");
      return;
    case kOpPushInt:
      put(text, "\tpush_i\t\t");
      put_number(text, event.operand);
      if (event.constant >= 0)  // "\tpush_i\t\t%d\t(%s)\n"
        put_name(text, const_name(event.constant));
      else  // "\tpush_i\t\t%ld\n"
        put(text, "\n");
      return;
    case kOpPushReal:  // "\tpush_r\t\t%lf\n"
      put(text, "\tpush_r\t\t");
      put_real(text, event.real);
      put(text, "\n");
      return;
    case kOpPushWu:  // "\tpush_wu\t\t%ld\n"
      put(text, "\tpush_wu\t\t");
      put_number(text, event.operand);
      put(text, "\n");
      return;
    case kOpPushString:  // "\tpush_s\t\t%d %d\t(%s)\n"
      put(text, "\tpush_s\t\t");
      put_number(text, event.pool);
      put(text, " ");
      put_number(text, event.index);
      put_name(text, names.string_text(event.pool, event.index, names.context));
      return;
    case kOpPushSeries:  // "\tpush_a\t\t%d %d\n"
      put(text, "\tpush_a\t\t");
      put_number(text, event.pool);
      put(text, " ");
      put_number(text, event.index);
      put(text, "\n");
      return;
    case kOpInVarString:  // "\tin_v_s\t\t%d\t(%s)\n"
      put(text, "\tin_v_s\t\t");
      put_number(text, event.operand);
      put_name(text, names.variable_name(event, names.context));
      return;
    case kOpJumpIfZero:
    case kOpJump:
      // "\t%s\tlabel%d\n" for the jumps of an if with else, which have one
      // tab before the label; "\t%s\t\tlabel%d\n" for all others.
      put(text, "\t");
      put(text, name);
      put(text, event.one_tab ? "\tlabel" : "\t\tlabel");
      put_number(text, event.operand);
      put(text, "\n");
      return;
    default:
      break;
  }
  if (event.opcode >= kOpPushVar && event.opcode < kOpPushVar + kValueTypeCount) {
    // "\tpush_v%s\t%d\t(%s)\n"
    put(text, "\tpush_v");
    put(text, suffix(type));
    put(text, "\t");
    put_number(text, event.operand);
    put_name(text, names.variable_name(event, names.context));
    return;
  }
  if (event.opcode >= kOpAssign && event.opcode < kOpAssign + kValueTypeCount) {
    // "\tassign%s\t%d\t(%s)\n"
    put(text, "\tassign");
    put(text, suffix(type));
    put(text, "\t");
    put_number(text, event.operand);
    put_name(text, names.variable_name(event, names.context));
    return;
  }
  // Everything else is its name and the suffix of its type, if any.
  put(text, "\t");
  put(text, name);
  put(text, suffix(type >= 0 ? type : event.type));
  put(text, "\n");
}

// The compiler's names: its string pools and the variables of the tree.
const char* compiler_string(std::int32_t pool, std::int32_t index, void*) { return string_at(pool, index); }
const char* compiler_variable(const CodeEvent& event, void*) { return var_name(event.variable); }

constexpr ListingNames kCompilerNames = {compiler_string, compiler_variable, nullptr};

// The sink of the listing's walk.
void list_event(const CodeEvent& event, void*) { put_event(event, kCompilerNames, &g_listing.text); }

}  // namespace

void list_code_event(const CodeEvent& event, const ListingNames& names, OutText* text) {
  put_event(event, names, text);
}

void list_code_event(const CodeEvent& event, const ListingNames& names, std::string* text) {
  put_event(event, names, text);
}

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
