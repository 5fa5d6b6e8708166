/*
 * Tests the loader of compiled tables. A base table is compiled from source and decoded, and its
 * header, pools and code listing are compared with expected values. Damaged copies of its bytes
 * are then loaded, and each refusal is checked for its byte offset and message; every case finds
 * the words to change through instruction offsets taken from the undamaged decode. Other tests
 * refuse every truncated prefix, compare the opcodes the generator emits with is_accepted_opcode,
 * keep the evaluation document's instruction table equal to one rebuilt from is_accepted_opcode,
 * and load a code record whose stack is deep at every block.
 */
#include "runtime/compiled_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "backend/codegen.h"
#include "runtime/runtime_test_support.h"

namespace {

using runtime_test::put_word;

// The code of a table as text, one instruction a line: the listing name, then
// the operand, the real, the pool and index, or "-> N" for the index of a
// jump's target.
std::string describe_code(const CompiledTable& table) {
  // Builds one line per entry of table.code, the final halt and end marker included. The operand
  // choices are exclusive, so a jump shows only its target and never its raw word operand.
  std::string text;
  for (const Instruction& in : table.code) {
    std::int32_t type = -1;
    // The end marker is named directly rather than through opcode_name. For other opcodes,
    // opcode_name gives the untyped name and sets type, or leaves type at -1 for an untyped
    // opcode.
    text += in.opcode == kOpEndOfCode ? "end" : opcode_name(in.opcode, &type);
    // A typed opcode gets its suffix from its type, so push_v plus int becomes "push_v_i".
    if (type >= 0)
      text += kTypeSuffixes[type];
    // A target is an index into table.code, not the word address in the file: "jz -> 11" lands on
    // code[11], the push_a of the else branch.
    if (in.target >= 0)
      text += " -> " + std::to_string(in.target);
    else if (in.opcode == kOpPushReal)
      text += " " + std::to_string(in.real);
    else if (in.opcode == kOpPushString || in.opcode == kOpPushSeries)
      text += " " + std::to_string(in.pool) + ":" + std::to_string(in.index);
    else if (in.operand != 0)
      text += " " + std::to_string(in.operand);
    text += "\n";
  }
  return text;
}

// A table that holds a record of every kind, a value list with a range, both
// jumps, and a push of each pool kind. Its layout: header 0..100, record 7 at
// 101, string pool 0 at 113 with "red" at 129, pools 1..3 at 141, 157, 173,
// record 8 at 189, series pools at 201 and 217, the style series at 233, the
// code record at 257 and its first word at 265.
constexpr char kBaseTable[] =
    "if (level .in. 1-5, 8) then\n"
    "    color = 'red'\n"
    "else\n"
    "    style = (1.0, 0.5)\n"
    "endif\n";

// Index in the base table's code of each instruction the damage cases edit.
enum BaseInstruction : std::size_t {
  // These indexes follow the listing that DecodesHeaderPoolsAndCode expects. An edit to kBaseTable
  // that shifts the code breaks every damage case that uses them.
  kBasePushVar = 0,
  kBaseIn = 1,
  // range_i must be followed by exactly two pushes of its type, the low and high bounds; the
  // "range with one bound" case relies on this.
  kBaseRange = 2,
  kBaseLow = 3,
  kBaseHigh = 4,
  // The lone list value 8 comes after the range; endl then closes the list that in_i opened.
  kBaseEight = 5,
  kBaseEndList = 6,
  kBaseJz = 7,
  kBasePushString = 8,
  kBaseAssignString = 9,
  kBaseJmp = 10,
  kBasePushSeries = 11,
  kBaseAssignSeries = 12,
  // halt must directly precede the end marker, which is the last instruction of the code.
  kBaseHalt = 13,
  kBaseEnd = 14,
};

// The tests build tables through the fixture's compile (source to file bytes) and load (source to
// decoded table) helpers.
class CompiledTableTest : public runtime_test::CompiledTest {};

TEST_F(CompiledTableTest, DecodesHeaderPoolsAndCode) {
  CompiledTable table = load(kBaseTable);
  EXPECT_EQ(table.title, "Maren Resym File");
  EXPECT_EQ(table.version, "07.00.00.00");
  EXPECT_EQ(table.priority, 0);
  EXPECT_EQ(table.units, 0);
  // With no units assigned, both scale factors still arrive as 10.
  EXPECT_EQ(table.su_per_mu, 10.0);
  EXPECT_EQ(table.pu_per_su, 10.0);
  EXPECT_EQ(table.strings[0], (std::vector<std::string>{"red"}));
  EXPECT_TRUE(table.strings[1].empty() && table.strings[2].empty() && table.strings[3].empty());
  EXPECT_TRUE(table.series[0].empty());
  EXPECT_EQ(table.series[1], (std::vector<std::vector<double>>{{1.0, 0.5}}));
  // push_v_i 26 is the read of level. jz -> 11 skips the then branch to push_a, and jmp -> 13
  // skips the else branch to halt.
  EXPECT_EQ(describe_code(table),
            "push_v_i 26\n"
            "in_i\n"
            "range_i\n"
            "push_i 1\n"
            "push_i 5\n"
            "push_i 8\n"
            "endl\n"
            "jz -> 11\n"
            "push_s 0:0\n"
            "assign_s 12\n"
            "jmp -> 13\n"
            "push_a 1:0\n"
            "assign_a 47\n"
            "halt\n"
            "end\n");
  // Offsets are bytes of the file; push_s is four words long.
  EXPECT_EQ(table.code_offset, 265u);
  // Every instruction before push_s is two words (8 bytes), so push_s starts at 265 + 8 * 8 = 329.
  // Its pool and index words make it 16 bytes, which puts assign_s at 345.
  EXPECT_EQ(table.code[0].offset, 265u);
  EXPECT_EQ(table.code[kBasePushString].offset, 265u + 8 * 8);
  EXPECT_EQ(table.code[kBaseAssignString].offset, 265u + 8 * 8 + 16);
  // base and type split the opcode word: in_i is kOpIn plus kTypeInt, while jz is untyped and
  // carries type -1.
  EXPECT_EQ(table.code[kBaseIn].base, kOpIn);
  EXPECT_EQ(table.code[kBaseIn].type, kTypeInt);
  EXPECT_EQ(table.code[kBaseJz].type, -1);
}

TEST_F(CompiledTableTest, HeaderFactsStringsAndRealsArriveAsWritten) {
  CompiledTable table = load("priority = 3\n"
                             "units = feet\n"
                             "font = characters .eq. 'a\\101'\n"
                             "pattern = 'x\\0y'\n"
                             "scale = 2.5\n"
                             "color = (255, 0, 12)");
  // The header stores 1 for any priority assignment rather than the value assigned, so 3 becomes
  // 1.
  EXPECT_EQ(table.priority, 1);
  EXPECT_EQ(table.units, 5);
  // The octal escape \101 decodes to 'A', so the font string pool holds "aA".
  EXPECT_EQ(table.strings[1], (std::vector<std::string>{"aA"}));
  // A string stops at its first NUL, so 'x\0y' is stored as "x".
  EXPECT_EQ(table.strings[2], (std::vector<std::string>{"x"}));
  // A triple of numbers is stored as a series in pool 0, the pool that the two-value style series
  // does not use.
  EXPECT_EQ(table.series[0], (std::vector<std::vector<double>>{{255, 0, 12}}));
  // Reals are not pooled; push_r carries its value inline, so the code is searched for it.
  bool found_real = false;
  for (const Instruction& in : table.code)
    found_real = found_real || (in.opcode == kOpPushReal && in.real == 2.5);
  EXPECT_TRUE(found_real);
}

// A damaged copy of the base table and what the load must say about it.
struct Damage {
  // Used in the failure output to tell the cases apart.
  const char* name;
  // Edits a copy of the base bytes in place. The decoded good table supplies instruction offsets,
  // so the case needs no hand-counted positions.
  std::function<void(std::string*, const CompiledTable&)> edit;
  // Gives the offset the error must name, from the good table and the damaged file's size; cases
  // that cut or extend the file need the size.
  std::function<std::size_t(const CompiledTable&, std::size_t size)> offset;
  // A substring that must appear in the error text, so longer messages with the offending value
  // still match.
  const char* what;
};

// Byte offset of instruction i's opcode word.
std::size_t op(const CompiledTable& table, std::size_t i) { return table.code[i].offset; }
// Byte offset of instruction i's second word, which holds the operand, the real, or the pool.
std::size_t operand(const CompiledTable& table, std::size_t i) { return table.code[i].offset + 4; }

TEST_F(CompiledTableTest, DamagedFilesAreRefusedWithOffsetAndReason) {
  // The offsets in good stay valid for every copy, because edits overwrite words in place and only
  // the cut and appended-byte cases change the size.
  const std::string base = compile(kBaseTable);
  CompiledTable good = load(kBaseTable);
  // For faults at a fixed position in the header or pools.
  auto fixed = [](std::size_t offset) {
    return [offset](const CompiledTable&, std::size_t) { return offset; };
  };
  // For faults reported at instruction i's opcode word.
  auto instruction = [](std::size_t i) {
    return [i](const CompiledTable& table, std::size_t) { return op(table, i); };
  };
  // A file cut inside a record's tag or length is reported at the end of the file.
  auto end_of_file = [](const CompiledTable&, std::size_t size) { return size; };
  // Byte positions follow the layout in kBaseTable's comment. Each record has an 8-byte tag and
  // length, so a record's value sits 8 bytes past its tag: priority at 45 holds its value at 53.
  // The 12-byte "red" record at 129 has its NUL at 140, and cutting the file to 139 leaves 10 of
  // its bytes. A style series length of 16 leaves room for a single double after the head.
  const Damage cases[] = {
      {"empty file", [](std::string* b, const CompiledTable&) { b->clear(); }, end_of_file,
       "file ends before the title record"},
      {"cut inside a head", [](std::string* b, const CompiledTable&) { b->resize(105); }, end_of_file,
       "file ends before the string_pools record"},
      {"cut inside a record", [](std::string* b, const CompiledTable&) { b->resize(139); }, fixed(129),
       "string record longer than its file"},
      {"cut before the end record", [](std::string* b, const CompiledTable&) { b->resize(b->size() - 8); },
       end_of_file, "file ends before the end record"},
      {"wrong title", [](std::string* b, const CompiledTable&) { (*b)[8] = 'm'; }, fixed(0),
       "title record does not hold \"Maren Resym File\""},
      {"priority 2", [](std::string* b, const CompiledTable&) { put_word(b, 53, 2); }, fixed(45),
       "priority 2 is not in 0..1"},
      {"no such units", [](std::string* b, const CompiledTable&) { put_word(b, 65, 6); }, fixed(57),
       "units 6 is not in 0..5"},
      {"three string pools", [](std::string* b, const CompiledTable&) { put_word(b, 109, 3); }, fixed(101),
       "string_pools 3 is not in 4..4"},
      {"bad tag", [](std::string* b, const CompiledTable&) { put_word(b, 129, 12); }, fixed(129),
       "tag 12 where the string record (tag 11) belongs"},
      {"string length past the file", [](std::string* b, const CompiledTable&) { put_word(b, 133, 100000); },
       fixed(129), "string record longer than its file"},
      {"string length below its head", [](std::string* b, const CompiledTable&) { put_word(b, 133, 5); },
       fixed(129), "string record length 5 is below 9"},
      {"string without its NUL", [](std::string* b, const CompiledTable&) { (*b)[140] = 'x'; }, fixed(129),
       "string record does not end in a NUL"},
      {"pools out of order", [](std::string* b, const CompiledTable&) { put_word(b, 149, 2); }, fixed(141),
       "string_pool 2 where pool 1 belongs"},
      {"odd style series", [](std::string* b, const CompiledTable&) { put_word(b, 237, 16); }, fixed(233),
       "series of 1 values in series pool 1, not an even number"},
      {"code length not whole words", [](std::string* b, const CompiledTable&) { put_word(b, 261, 10); },
       fixed(257), "code record length 10 is not 8 and whole words"},
      {"string index out of range",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBasePushString) + 12, 1); },
       instruction(kBasePushString), "string 1 of pool 0 does not exist"},
      {"string pool out of range",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBasePushString) + 8, 4); },
       instruction(kBasePushString), "string pool 4 does not exist"},
      {"series index out of range",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBasePushSeries) + 12, -1); },
       instruction(kBasePushSeries), "series -1 of pool 1 does not exist"},
      {"jump outside the code", [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBaseJz), 1000); },
       instruction(kBaseJz), "jump target 1000 is not an instruction of the code"},
      {"jump into an instruction",
       [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBaseJmp), 17); },
       instruction(kBaseJmp), "jump target 17 is not an instruction of the code"},
      {"jump to the end marker",
       [](std::string* b, const CompiledTable& t) {
         // This is the end marker's word address, (offset - code_offset) / 4, so the target lies
         // on the code yet is still refused.
         put_word(b, operand(t, kBaseJmp), static_cast<std::int32_t>((op(t, kBaseEnd) - t.code_offset) / 4));
       },
       instruction(kBaseJmp), "is not an instruction of the code"},
      {"jump into a value list", [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBaseJz), 4); },
       instruction(kBaseJz), "jump target 4 lies inside a value list or range"},
      {"unknown opcode", [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBaseEndList), 0x7777); },
       instruction(kBaseEndList), "unknown opcode 0x7777"},
      {"in_v_s",
       [](std::string* b, const CompiledTable& t) {
         // in_v_s is written with a readable property number, so the only fault left is the opcode
         // itself.
         put_word(b, op(t, kBaseIn), kOpInVarString);
         put_word(b, operand(t, kBaseIn), 26);
       },
       instruction(kBaseIn), "instruction in_v_s (0x103) that the code generator never emits"},
      {"series comparison",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBaseEndList), kOpEq + kTypeSeries); },
       instruction(kBaseEndList), "instruction eq_a (0x44) that the code generator never emits"},
      {"unknown property read",
       [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBasePushVar), kUnusedPropertyId); },
       instruction(kBasePushVar), "property 35 is not read as int"},
      {"property only assigned, read",
       [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBasePushVar), 12); },
       instruction(kBasePushVar), "property 12 is not read as int"},
      {"property assigned as another type",
       [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBaseAssignString), 11); },
       instruction(kBaseAssignString), "property 11 is not assigned from string"},
      {"property past the table",
       [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBaseAssignString), 153); },
       instruction(kBaseAssignString), "property 153 is not assigned from string"},
      {"operand where none belongs",
       [](std::string* b, const CompiledTable& t) { put_word(b, operand(t, kBaseEndList), 7); },
       instruction(kBaseEndList), "operand 7 where 0 belongs"},
      {"list element of another type",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBaseEight), kOpPushWu); },
       instruction(kBaseEight), "value list of type int holds push_wu"},
      {"range with one bound",
       [](std::string* b, const CompiledTable& t) {
         // Replacing the high bound with dup and a zero operand leaves range_i with one push of
         // its type. The fault is named at range_i, not at dup.
         put_word(b, op(t, kBaseHigh), kOpDup);
         put_word(b, operand(t, kBaseHigh), 0);
       },
       instruction(kBaseRange), "range_i is not followed by two pushes of its type"},
      {"list without endl",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBaseEndList), kOpPushInt); },
       instruction(kBaseJz), "value list of type int holds jz"},
      {"wrong type on the stack",
       [](std::string* b, const CompiledTable& t) {
         // Reading property 0 as real must be accepted, since the expected fault is the type
         // mismatch found at in_i.
         put_word(b, op(t, kBasePushVar), kOpPushVar + kTypeReal);
         put_word(b, operand(t, kBasePushVar), 0);
       },
       instruction(kBaseIn), "in_i takes int and finds real"},
      {"pop on an empty stack",
       [](std::string* b, const CompiledTable& t) {
         // pop as the very first instruction finds nothing to pop.
         put_word(b, op(t, kBasePushVar), kOpPop);
         put_word(b, operand(t, kBasePushVar), 0);
       },
       instruction(kBasePushVar), "pop on an empty stack"},
      {"paths meet with different stacks",
       [](std::string* b, const CompiledTable& t) {
         // With dup in place of assign_s, the then branch reaches halt through jmp holding two
         // strings, while assign_a's fall-through arrives empty. The fault is expected at
         // assign_a's offset.
         put_word(b, op(t, kBaseAssignString), kOpDup);
         put_word(b, operand(t, kBaseAssignString), 0);
       },
       instruction(kBaseAssignSeries), "paths meet with different stacks at offset"},
      {"endl outside a list",
       [](std::string* b, const CompiledTable& t) {
         // endl in place of jmp, with its operand cleared so that only the misplaced endl is
         // wrong.
         put_word(b, op(t, kBaseJmp), kOpEndList);
         put_word(b, operand(t, kBaseJmp), 0);
       },
       instruction(kBaseJmp), "endl outside a value list"},
      {"no halt before the end marker",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBaseHalt), kOpPop); },
       instruction(kBaseEnd), "end marker without halt before it"},
      {"no end marker",
       [](std::string* b, const CompiledTable& t) { put_word(b, op(t, kBaseEnd), kOpHalt); },
       fixed(257), "code ends without the end marker"},
      {"end marker inside the code",
       [](std::string* b, const CompiledTable& t) {
         // An end marker in jmp's place makes the following push_a, 8 bytes on, the first word
         // after the marker.
         put_word(b, op(t, kBaseJmp), kOpEndOfCode);
         put_word(b, operand(t, kBaseJmp), 0);
       },
       [](const CompiledTable& t, std::size_t) { return op(t, kBaseJmp) + 8; },
       "code goes on after the end marker"},
      {"bytes after the end record", [](std::string* b, const CompiledTable&) { b->push_back('\0'); },
       [](const CompiledTable&, std::size_t size) { return size - 1; }, "bytes after the end record"},
  };
  // Each case starts from a fresh copy of the base bytes, so edits never pile up across cases.
  for (const Damage& c : cases) {
    std::string bytes = base;
    c.edit(&bytes, good);
    CompiledTable table;
    LoadError error;
    EXPECT_FALSE(load_compiled_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &table,
                                     &error))
        << c.name;
    // The full error text is printed on failure, so a wrong offset also shows its message.
    EXPECT_EQ(error.offset, c.offset(good, bytes.size())) << c.name << ": " << load_error_text(error);
    EXPECT_NE(error.what.find(c.what), std::string::npos) << c.name << ": " << load_error_text(error);
  }
}

// Every prefix, from empty up to one byte short, must be refused without reading past its end.
TEST_F(CompiledTableTest, EveryShorterPrefixIsRefused) {
  const std::string base = compile(kBaseTable);
  for (std::size_t size = 0; size < base.size(); ++size) {
    // A copy of exactly size bytes, so the sanitizers see any read past it.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    std::memcpy(bytes.get(), base.data(), size);
    CompiledTable table;
    LoadError error;
    EXPECT_FALSE(load_compiled_table(bytes.get(), size, &table, &error)) << size;
    // Whatever the cut, the reported offset is never past the bytes given.
    EXPECT_LE(error.offset, size) << size;
  }
}

// Tables that between them make the code generator emit each instruction it
// has: every typed base under each type it takes.
constexpr const char* kEveryInstruction[] = {
    "weight = level .eq. 1 .or. level .ne. 2 .and. level .lt. 3 .or. level .gt. 4 .or. level .le. 5 .or. "
    "level .ge. 6",
    "weight = angle .eq. 1.5 .or. angle .ne. 2.5 .or. angle .lt. 3.5 .or. angle .gt. 4.5 .or. angle .le. 5.5 .or. "
    "angle .ge. 6.5",
    "weight = size .eq. 1: .or. size .ne. 2: .or. size .lt. 3: .or. size .gt. 4: .or. size .le. 5: .or. "
    "size .ge. 6:",
    "weight = cellname .eq. 'a' .or. cellname .ne. 'b' .or. cellname .lt. 'c' .or. cellname .gt. 'd' .or. "
    "cellname .le. 'e' .or. cellname .ge. 'f'",
    "weight = -level + level - level * level / level",
    "scale = -angle + angle - angle * angle / angle",
    "size = -size + size - size * size / size",
    "weight = level .in. 1, 2-3\nweight = angle .in. 1.5, 2.0-3.0\nweight = size .ni. 1:, 1: - 2:\n"
    "weight = cellname .in. 'a'",
    "switch (level)\ncase 1 ? weight = 1\ncase 2-4 ? weight = 2\ndefault ? stop\nendswitch",
    "if (.not. locked) then weight = 1 else weight = 2 endif",
    "scale = level\nweight = angle\nsize = level\nsize = angle\nweight = size\nscale = size",
    "characters = cellname + 'x'\ncolor = (1, 2, 3)\ncolor = 'red'\nstyle = (1, 2)",
};

// Both directions are checked: the loader accepts every opcode the generator emitted here, and
// nothing else in 0..0x10000.
TEST_F(CompiledTableTest, AcceptsExactlyTheInstructionsTheGeneratorEmits) {
  std::set<std::int32_t> emitted;
  for (const char* text : kEveryInstruction) {
    CompiledTable table = load(text);
    for (const Instruction& in : table.code)
      emitted.insert(in.opcode);
  }
  std::set<std::int32_t> accepted;
  for (std::int32_t opcode = 0; opcode <= 0x10000; ++opcode)
    if (is_accepted_opcode(opcode))
      accepted.insert(opcode);
  // Set equality means a new opcode in the generator needs a source line in kEveryInstruction and
  // acceptance in the loader together.
  EXPECT_EQ(emitted, accepted);
  // in_v_s is base plus type yet never emitted, so it must stay refused.
  EXPECT_FALSE(is_accepted_opcode(kOpInVarString));
}

// The table of accepted instructions as docs/evaluation.md shows it: one row
// per opcode, or per typed base with the types it takes.
std::string accepted_rows() {
  // The header row must match the document byte for byte.
  std::string rows = "| Opcode | Instruction | Types T |\n|---|---|---|\n";
  std::int32_t last_base = -1;
  // The scan stops at the end marker's opcode, so every row is built from opcodes up to and
  // including it.
  for (std::int32_t opcode = 0; opcode <= kOpEndOfCode; ++opcode) {
    if (!is_accepted_opcode(opcode))
      continue;
    std::int32_t type = -1;
    // For a typed opcode, opcode_name gives the untyped name, so one name stands for the whole
    // row.
    std::string name = opcode == kOpEndOfCode ? "end" : opcode_name(opcode, &type);
    char hex[16];
    // An untyped opcode gets its own row with an empty type column.
    if (type < 0) {
      std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(opcode));
      rows += "| `" + std::string(hex) + "` | `" + name + "` | |\n";
      continue;
    }
    // The base is recovered from the type opcode_name reported: eq_s minus kTypeString gives
    // kOpEq.
    std::int32_t base = opcode - type;
    // The types of a base come next to each other in the scan, so the first accepted one writes
    // the row and the rest are skipped.
    if (base == last_base)
      continue;
    last_base = base;
    std::string types;
    // Lists each type accepted with this base. eq_a is refused, so the eq row leaves series out.
    for (std::int32_t t = 0; t < kValueTypeCount; ++t)
      if (is_accepted_opcode(base + t))
        types += (types.empty() ? "" : ", ") + std::string(kValueTypeNames[t]);
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(base));
    rows += "| `" + std::string(hex) + "` + T | `" + name + "` | " + types + " |\n";
  }
  return rows;
}

// The section between the two markers must equal accepted_rows exactly, so the document changes
// only together with is_accepted_opcode.
TEST(EvaluationDoc, ListsTheAcceptedInstructions) {
  std::ifstream in(TABVET_EVALUATION_DOC, std::ios::binary);
  std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string open = "<!-- accepted instructions -->\n";
  std::size_t begin = doc.find(open);
  std::size_t end = doc.find("<!-- end accepted instructions -->");
  // A document that lost either marker fails here rather than comparing a wrong span.
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The compared text starts after the opening marker and its newline and ends just before the
  // closing marker.
  begin += open.size();
  EXPECT_EQ(doc.substr(begin, end - begin), accepted_rows());
}

}  // namespace

// A stack that every block of the code starts deep into: a file of pushes,
// then as many jz, each a jump to the next instruction, so that every jz
// starts a block with one value fewer. Keeping each block's stack whole would
// take the square of the file's size (tens of gigabytes here); the check
// must take memory in proportion to the file.
TEST_F(CompiledTableTest, DeepStacksAtEveryBlockCostNoMoreThanTheFile) {
  constexpr std::int32_t kPushes = 300000;
  // The small table supplies the header and pools; only its code record is replaced below.
  const std::string base = compile("weight = 3\n");
  CompiledTable small;
  LoadError error;
  ASSERT_TRUE(load_compiled_table(reinterpret_cast<const unsigned char*>(base.data()), base.size(), &small, &error));
  // The code record's tag sits one record head before the first code word.
  const std::size_t head = small.code_offset - kRecordHeadBytes;  // the code record's tag
  // The end marker is the last instruction and two words long, so the code ends 8 bytes past its
  // offset.
  const std::size_t code_words = (small.code.back().offset + 8 - small.code_offset) / 4;
  std::vector<std::int32_t> words;
  // Each push_i 1 is two words, so the stack is 300000 deep when the first jz runs.
  for (std::int32_t i = 0; i < kPushes; ++i)
    words.insert(words.end(), {kOpPushInt, 1});
  // jz number i sits at word 2 * kPushes + 2 * i, so its target is the next instruction. The last
  // target, 4 * kPushes, is the halt, and each jz pops one value, leaving an empty stack there.
  for (std::int32_t i = 0; i < kPushes; ++i)
    words.insert(words.end(), {kOpJumpIfZero, 2 * kPushes + 2 * (i + 1)});
  // The required halt and end marker close the code.
  words.insert(words.end(), {kOpHalt, 0, kOpEndOfCode, 0});
  // The file is spliced together: everything before the old code record's tag, a zeroed record
  // sized for the new words, then everything after the old code.
  std::string bytes = base.substr(0, head) + std::string(kRecordHeadBytes + 4 * words.size(), '\0') +
                      base.substr(small.code_offset + 4 * code_words);
  put_word(&bytes, head, kRecCode);
  // The length counts the record head as well as the words.
  put_word(&bytes, head + 4, static_cast<std::int32_t>(kRecordHeadBytes + 4 * words.size()));
  for (std::size_t i = 0; i < words.size(); ++i)
    put_word(&bytes, head + kRecordHeadBytes + 4 * i, words[i]);
  CompiledTable table;
  ASSERT_TRUE(load_compiled_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &table, &error))
      << load_error_text(error);
  // Two instructions per push and jz pair, plus halt and the end marker.
  EXPECT_EQ(table.code.size(), 2u * kPushes + 2);
}
