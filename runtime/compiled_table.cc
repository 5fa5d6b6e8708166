#include "runtime/compiled_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "backend/codegen.h"
#include "backend/compiled_file.h"

namespace {

constexpr std::size_t kWordBytes = 4;
constexpr std::size_t kDoubleBytes = 8;
constexpr std::size_t kHeadBytes = kRecordHeadBytes;              // tag and length
constexpr std::int32_t kIntRecordBytes = kRecordHeadBytes + 4;     // one int payload
constexpr std::int32_t kDoubleRecordBytes = kRecordHeadBytes + 8;  // one double payload
constexpr std::int32_t kPoolRecordBytes = kRecordHeadBytes + 8;    // pool number and count
constexpr std::int32_t kInstructionWords = 2;      // opcode and operand
constexpr std::int32_t kWideInstructionWords = 4;  // push_r, push_s, push_a
constexpr std::int32_t kMaxUnits = 5;              // feet, the last constant units takes
constexpr std::int32_t kColorSeriesValues = 3;     // every series of series pool 0
constexpr int kBitsPerByte = 8;


// The push of a value of type T is kOpPushInt + T for the four types a value
// list or range holds; the checks of lists and ranges rely on it.
static_assert(kOpPushReal == kOpPushInt + kTypeReal && kOpPushWu == kOpPushInt + kTypeWu &&
                  kOpPushString == kOpPushInt + kTypeString,
              "pushes numbered by value type");

// Type sets of the accepted-opcode table: one bit per value type.
constexpr std::uint8_t type_bit(std::int32_t type) { return static_cast<std::uint8_t>(1u << type); }
constexpr std::uint8_t kUntyped = 0;
constexpr std::uint8_t kNumbers = type_bit(kTypeInt) | type_bit(kTypeReal) | type_bit(kTypeWu);
constexpr std::uint8_t kScalars = kNumbers | type_bit(kTypeString);
constexpr std::uint8_t kAllTypes = kScalars | type_bit(kTypeSeries);

// One row per opcode (or typed base) the code generator emits, and the value
// types it adds to a typed base. Nothing reads a series but an assignment,
// strings only compare and join, a range or list never holds a series or a
// string range, and a variable never stands as a list (so in_v_s is absent).
struct AcceptedOpcode {
  std::int32_t base;   // opcode, or typed base
  std::uint8_t types;  // types added to base; kUntyped: the opcode alone
};
constexpr AcceptedOpcode kAcceptedOpcodes[] = {
    {kOpPushInt, kUntyped},   {kOpPushReal, kUntyped},   {kOpPushWu, kUntyped},
    {kOpPushString, kUntyped}, {kOpPushSeries, kUntyped}, {kOpPushVar, kScalars},
    {kOpAssign, kAllTypes},   {kOpEq, kScalars},         {kOpNe, kScalars},
    {kOpLe, kScalars},        {kOpGe, kScalars},         {kOpLt, kScalars},
    {kOpGt, kScalars},        {kOpNeg, kNumbers},        {kOpAdd, kNumbers},
    {kOpSub, kNumbers},       {kOpMul, kNumbers},        {kOpDiv, kNumbers},
    {kOpIn, kScalars},        {kOpEndList, kUntyped},    {kOpPop, kUntyped},
    {kOpDup, kUntyped},       {kOpAnd, kUntyped},        {kOpOr, kUntyped},
    {kOpNot, kUntyped},       {kOpJumpIfZero, kUntyped}, {kOpJump, kUntyped},
    {kOpHalt, kUntyped},      {kOpCvtIntReal, kUntyped}, {kOpCvtIntWu, kUntyped},
    {kOpCvtRealInt, kUntyped}, {kOpCvtRealWu, kUntyped}, {kOpCvtWuInt, kUntyped},
    {kOpCvtWuReal, kUntyped}, {kOpRange, kNumbers},      {kOpConcat, kUntyped},
    {kOpEndOfCode, kUntyped},
};

// The row of kAcceptedOpcodes for opcode, and through *type the type added
// to its base (-1 for an untyped opcode); null when it is not accepted.
const AcceptedOpcode* find_accepted(std::int32_t opcode, std::int32_t* type) {
  *type = -1;
  for (const AcceptedOpcode& row : kAcceptedOpcodes) {
    if (row.types == kUntyped && opcode == row.base)
      return &row;
    if (row.types != kUntyped && opcode >= row.base && opcode < row.base + kValueTypeCount &&
        (row.types & type_bit(opcode - row.base)) != 0) {
      *type = opcode - row.base;
      return &row;
    }
  }
  return nullptr;
}

// The loader's state for one file.
struct LoadState {
  const unsigned char* bytes = nullptr;  // the file
  std::size_t size = 0;                  // its length in bytes
  std::size_t at = 0;                    // next byte to read
  CompiledTable* table = nullptr;        // what is filled in
  LoadError* error = nullptr;            // the first fault
  std::uint8_t read_types[kMaxPropertyId + 1] = {};   // types read under each property number
  std::uint8_t write_types[kMaxPropertyId + 1] = {};  // types assigned under each property number
};

// Records the fault and returns false, so a check reads `return fail(...)`.
bool fail(LoadState& state, std::size_t offset, const std::string& what) {
  state.error->offset = offset;
  state.error->what = what;
  return false;
}

std::string hex(std::int32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  std::string text;
  do {
    text.insert(text.begin(), kDigits[bits & 0xF]);
    bits >>= 4;
  } while (bits != 0);
  return "0x" + text;
}

// The little-endian word at byte at, which the caller has checked is inside
// the file.
std::int32_t word_at(const LoadState& state, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kWordBytes; ++i)
    bits |= static_cast<std::uint32_t>(state.bytes[at + i]) << (kBitsPerByte * i);
  return static_cast<std::int32_t>(bits);
}

double double_at(const LoadState& state, std::size_t at) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kDoubleBytes; ++i)
    bits |= static_cast<std::uint64_t>(state.bytes[at + i]) << (kBitsPerByte * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::size_t left(const LoadState& state) { return state.size - state.at; }

// A record's head: checks that its tag is tag, that its length covers at
// least min_length and stays inside the file, and hands back its start and
// length. The read position moves past the head.
bool record_head(LoadState& state, std::int32_t tag, const char* name, std::int32_t min_length,
                 std::size_t* start, std::int32_t* length) {
  *start = state.at;
  if (left(state) < kHeadBytes)
    return fail(state, state.size, std::string("file ends before the ") + name + " record");
  std::int32_t found = word_at(state, state.at);
  if (found != tag)
    return fail(state, *start, "tag " + std::to_string(found) + " where the " + name + " record (tag " +
                                   std::to_string(tag) + ") belongs");
  *length = word_at(state, state.at + kWordBytes);
  if (*length < min_length)
    return fail(state, *start, std::string(name) + " record length " + std::to_string(*length) +
                                   " is below " + std::to_string(min_length));
  if (static_cast<std::size_t>(*length) > left(state))
    return fail(state, *start, std::string(name) + " record longer than its file");
  state.at += kHeadBytes;
  return true;
}

// A record whose length is fixed.
bool fixed_record(LoadState& state, std::int32_t tag, const char* name, std::int32_t length,
                  std::size_t* start) {
  std::int32_t found = 0;
  if (!record_head(state, tag, name, length, start, &found))
    return false;
  if (found != length)
    return fail(state, *start, std::string(name) + " record length " + std::to_string(found) + ", not " +
                                   std::to_string(length));
  return true;
}

// Records 1 and 2: a fixed text and its NUL.
bool text_record(LoadState& state, std::int32_t tag, const char* name, const char* text,
                 std::string* out) {
  std::size_t start = 0;
  std::size_t n = std::strlen(text);
  if (!fixed_record(state, tag, name, static_cast<std::int32_t>(kHeadBytes + n + 1), &start))
    return false;
  if (std::memcmp(state.bytes + state.at, text, n + 1) != 0)
    return fail(state, start, std::string(name) + " record does not hold \"" + text + "\"");
  out->assign(text, n);
  state.at += n + 1;
  return true;
}

// An int record whose value lies in low..high.
bool int_record(LoadState& state, std::int32_t tag, const char* name, std::int32_t low,
                std::int32_t high, std::int32_t* out) {
  std::size_t start = 0;
  if (!fixed_record(state, tag, name, kIntRecordBytes, &start))
    return false;
  *out = word_at(state, state.at);
  state.at += kWordBytes;
  if (*out < low || *out > high)
    return fail(state, start, std::string(name) + " " + std::to_string(*out) + " is not in " +
                                  std::to_string(low) + ".." + std::to_string(high));
  return true;
}

// A working-unit factor: a finite number above 0.
bool factor_record(LoadState& state, std::int32_t tag, const char* name, double* out) {
  std::size_t start = 0;
  if (!fixed_record(state, tag, name, kDoubleRecordBytes, &start))
    return false;
  *out = double_at(state, state.at);
  state.at += kDoubleBytes;
  if (!std::isfinite(*out) || *out <= 0.0)
    return fail(state, start, std::string(name) + " is not a number above 0");
  return true;
}

// Record 9 or 10: the pool number, which must be pool, and the count of the
// records that follow.
bool pool_record(LoadState& state, std::int32_t tag, const char* name, std::int32_t pool,
                 std::int32_t* count) {
  std::size_t start = 0;
  if (!fixed_record(state, tag, name, kPoolRecordBytes, &start))
    return false;
  std::int32_t number = word_at(state, state.at);
  *count = word_at(state, state.at + kWordBytes);
  state.at += 2 * kWordBytes;
  if (number != pool)
    return fail(state, start, std::string(name) + " " + std::to_string(number) + " where pool " +
                                  std::to_string(pool) + " belongs");
  if (*count < 0)
    return fail(state, start, std::string(name) + " count " + std::to_string(*count) + " is negative");
  return true;
}

// A string record: its bytes up to the NUL that ends it, with no NUL before.
bool string_record(LoadState& state, std::vector<std::string>* pool) {
  std::size_t start = 0;
  std::int32_t length = 0;
  if (!record_head(state, kRecString, "string", kRecordHeadBytes + 1, &start, &length))
    return false;
  std::size_t n = static_cast<std::size_t>(length) - kHeadBytes - 1;
  const char* text = reinterpret_cast<const char*>(state.bytes + state.at);
  if (text[n] != '\0')
    return fail(state, start, "string record does not end in a NUL");
  if (std::memchr(text, '\0', n) != nullptr)
    return fail(state, start, "string record holds a NUL before its end");
  pool->emplace_back(text, n);
  state.at += n + 1;
  return true;
}

// A series record of pool: three values in pool 0, an even number in pool 1.
bool series_record(LoadState& state, std::int32_t pool, std::vector<std::vector<double>>* out) {
  std::size_t start = 0;
  std::int32_t length = 0;
  if (!record_head(state, kRecSeries, "series", kRecordHeadBytes, &start, &length))
    return false;
  std::size_t bytes = static_cast<std::size_t>(length) - kHeadBytes;
  if (bytes % kDoubleBytes != 0)
    return fail(state, start, "series record length " + std::to_string(length) + " is not 8 and whole reals");
  std::size_t n = bytes / kDoubleBytes;
  bool fits = pool == 0 ? n == kColorSeriesValues : n >= 2 && n % 2 == 0;
  if (!fits)
    return fail(state, start, "series of " + std::to_string(n) + " values in series pool " +
                                  std::to_string(pool) + (pool == 0 ? ", not 3" : ", not an even number"));
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i)
    values[i] = double_at(state, state.at + i * kDoubleBytes);
  out->push_back(std::move(values));
  state.at += bytes;
  return true;
}

bool string_pools(LoadState& state) {
  std::int32_t count = 0;
  if (!int_record(state, kRecStringPools, "string_pools", kStringPoolCount, kStringPoolCount, &count))
    return false;
  for (std::int32_t pool = 0; pool < kStringPoolCount; ++pool) {
    if (!pool_record(state, kRecStringPool, "string_pool", pool, &count))
      return false;
    for (std::int32_t i = 0; i < count; ++i)
      if (!string_record(state, &state.table->strings[pool]))
        return false;
  }
  return true;
}

bool series_pools(LoadState& state) {
  std::int32_t count = 0;
  if (!int_record(state, kRecSeriesPools, "series_pools", kSeriesPoolCount, kSeriesPoolCount, &count))
    return false;
  for (std::int32_t pool = 0; pool < kSeriesPoolCount; ++pool) {
    if (!pool_record(state, kRecSeriesPool, "series_pool", pool, &count))
      return false;
    for (std::int32_t i = 0; i < count; ++i)
      if (!series_record(state, pool, &state.table->series[pool]))
        return false;
  }
  return true;
}

// Which types each property number is read and assigned as, from the
// variable table.
void gather_properties(LoadState& state) {
  for (const PredefinedVariable& variable : kPredefinedVariables) {
    for (std::int32_t type = 0; type < kValueTypeCount; ++type) {
      const PropertyIds& ids = variable.ids[type];
      if (ids.read_id >= 0 && ids.read_id <= kMaxPropertyId)
        state.read_types[ids.read_id] |= type_bit(type);
      if (ids.write_id >= 0 && ids.write_id <= kMaxPropertyId)
        state.write_types[ids.write_id] |= type_bit(type);
    }
  }
}

// The listing name of an instruction: "eq_s", "jz".
std::string instruction_name(std::int32_t opcode) {
  std::int32_t type = -1;
  std::string name = opcode_name(opcode, &type);
  if (type >= 0)
    name += kTypeSuffixes[type];
  return name;
}

// A property number used by push_v or assign under the type of the
// instruction.
bool check_property(LoadState& state, const Instruction& in) {
  bool reads = in.base == kOpPushVar;
  const std::uint8_t* types = reads ? state.read_types : state.write_types;
  if (in.operand < 0 || in.operand > kMaxPropertyId || (types[in.operand] & type_bit(in.type)) == 0)
    return fail(state, in.offset,
                "property " + std::to_string(in.operand) +
                    (reads ? " is not read as " : " is not assigned from ") + kValueTypeNames[in.type]);
  return true;
}

// A pool entry of push_s or push_a.
bool check_pool_entry(LoadState& state, const Instruction& in) {
  bool strings = in.opcode == kOpPushString;
  std::int32_t pools = strings ? kStringPoolCount : kSeriesPoolCount;
  const char* kind = strings ? "string" : "series";
  if (in.pool < 0 || in.pool >= pools)
    return fail(state, in.offset, std::string(kind) + " pool " + std::to_string(in.pool) + " does not exist");
  std::size_t count = strings ? state.table->strings[in.pool].size() : state.table->series[in.pool].size();
  if (in.index < 0 || static_cast<std::size_t>(in.index) >= count)
    return fail(state, in.offset, std::string(kind) + " " + std::to_string(in.index) + " of pool " +
                                      std::to_string(in.pool) + " does not exist");
  return true;
}

// Decodes the instruction at byte at (inside the code, which ends at byte
// end) and checks its opcode and operands; *words gets its length in words.
bool decode_instruction(LoadState& state, std::size_t at, std::size_t end, Instruction* in,
                        std::int32_t* words) {
  *in = Instruction{0, 0, -1, 0, 0.0, 0, 0, -1, at};
  if (end - at < kInstructionWords * kWordBytes)
    return fail(state, at, "code ends inside an instruction");
  in->opcode = word_at(state, at);
  in->operand = word_at(state, at + kWordBytes);
  const AcceptedOpcode* row = find_accepted(in->opcode, &in->type);
  if (row == nullptr) {
    std::int32_t type = -1;
    if (std::strcmp(opcode_name(in->opcode, &type), "?") == 0)
      return fail(state, at, "unknown opcode " + hex(in->opcode));
    return fail(state, at, "instruction " + instruction_name(in->opcode) + " (" + hex(in->opcode) +
                               ") that the code generator never emits");
  }
  in->base = row->base;
  *words = kInstructionWords;
  bool wide = in->opcode == kOpPushReal || in->opcode == kOpPushString || in->opcode == kOpPushSeries;
  if (wide) {
    *words = kWideInstructionWords;
    if (end - at < kWideInstructionWords * kWordBytes)
      return fail(state, at, "code ends inside an instruction");
    if (in->operand != 0)
      return fail(state, at, "operand " + std::to_string(in->operand) + " where 0 belongs");
    if (in->opcode == kOpPushReal) {
      in->real = double_at(state, at + 2 * kWordBytes);
      return true;
    }
    in->pool = word_at(state, at + 2 * kWordBytes);
    in->index = word_at(state, at + 3 * kWordBytes);
    return check_pool_entry(state, *in);
  }
  switch (in->base) {
    case kOpPushInt:
    case kOpPushWu:
    case kOpJumpIfZero:
    case kOpJump:
      return true;
    case kOpPushVar:
    case kOpAssign:
      return check_property(state, *in);
    default:
      if (in->operand != 0)
        return fail(state, at, "operand " + std::to_string(in->operand) + " where 0 belongs");
      return true;
  }
}

// The push of a value of type: what a value list or range of that type holds.
bool is_push_of(const Instruction& in, std::int32_t type) { return in.opcode == kOpPushInt + type; }

// Checks a range at code[i]: two pushes of its type follow; marks them as
// no place to jump to. Returns the index after the range.
bool check_range(LoadState& state, std::size_t i, std::vector<char>* inner, std::size_t* next) {
  const std::vector<Instruction>& code = state.table->code;
  const Instruction& range = code[i];
  for (std::size_t k = i + 1; k <= i + 2; ++k) {
    if (k >= code.size() || !is_push_of(code[k], range.type))
      return fail(state, range.offset, instruction_name(range.opcode) +
                                           " is not followed by two pushes of its type");
    (*inner)[k] = 1;
  }
  *next = i + 3;
  return true;
}

// Checks the value list that begins at code[i]: one or more pushes or
// ranges of its type, then endl. Returns the index after the endl.
bool check_list(LoadState& state, std::size_t i, std::vector<char>* inner, std::size_t* next) {
  const std::vector<Instruction>& code = state.table->code;
  std::int32_t type = code[i].type;
  std::size_t k = i + 1;
  std::size_t elements = 0;
  while (k < code.size() && code[k].opcode != kOpEndList) {
    (*inner)[k] = 1;
    if (code[k].base == kOpRange && code[k].type == type) {
      if (!check_range(state, k, inner, &k))
        return false;
    } else if (is_push_of(code[k], type)) {
      ++k;
    } else {
      return fail(state, code[k].offset, "value list of type " + std::string(kValueTypeNames[type]) +
                                             " holds " + instruction_name(code[k].opcode));
    }
    ++elements;
  }
  if (k >= code.size())
    return fail(state, code[i].offset, "value list without endl");
  if (elements == 0)
    return fail(state, code[i].offset, "empty value list");
  (*inner)[k] = 1;
  *next = k + 1;
  return true;
}

// Checks the shape of the code: value lists and ranges whole, endl only
// closing a list, every jump on the first word of an instruction that is
// neither the end marker nor a part of a list or range.
bool check_structure(LoadState& state, const std::vector<std::int32_t>& addresses) {
  std::vector<Instruction>& code = state.table->code;
  std::vector<char> inner(code.size(), 0);
  for (std::size_t i = 0; i < code.size();) {
    const Instruction& in = code[i];
    if (in.base == kOpIn) {
      if (!check_list(state, i, &inner, &i))
        return false;
    } else if (in.base == kOpRange) {
      if (!check_range(state, i, &inner, &i))
        return false;
    } else if (in.opcode == kOpEndList) {
      return fail(state, in.offset, "endl outside a value list");
    } else {
      ++i;
    }
  }
  for (Instruction& in : code) {
    if (in.opcode != kOpJumpIfZero && in.opcode != kOpJump)
      continue;
    auto found = std::lower_bound(addresses.begin(), addresses.end(), in.operand);
    if (found == addresses.end() || *found != in.operand || found + 1 == addresses.end())
      return fail(state, in.offset, "jump target " + std::to_string(in.operand) + " is not an instruction of the code");
    std::size_t target = static_cast<std::size_t>(found - addresses.begin());
    if (inner[target])
      return fail(state, in.offset, "jump target " + std::to_string(in.operand) + " lies inside a value list or range");
    in.target = static_cast<std::int32_t>(target);
  }
  return true;
}

// The value types on the stack, as one node of a tree of stacks that every
// path of the walk shares: a node is its top type over the node below it,
// and each (below, type) pair is made once, so two stacks hold the same
// types exactly when they are the same node. A block's entry then costs one
// number, however deep its stack, and the whole walk makes at most one node
// per instruction: a hostile file cannot make the check take memory or time
// beyond its size.
constexpr std::int32_t kEmptyStack = -1;

struct StackNode {
  std::int32_t below;  // the node under it, kEmptyStack at the bottom
  std::int8_t type;    // the value type on top
};

struct StackTree {
  std::vector<StackNode> nodes;
  std::unordered_map<std::uint64_t, std::int32_t> made;  // (below, type) to node
};

// The stack of type over below.
std::int32_t push_type(StackTree* tree, std::int32_t below, std::int8_t type) {
  std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(below)) << kBitsPerByte) |
                      static_cast<std::uint8_t>(type);
  auto [it, added] = tree->made.try_emplace(key, static_cast<std::int32_t>(tree->nodes.size()));
  if (added)
    tree->nodes.push_back(StackNode{below, type});
  return it->second;
}

// A value type a verified instruction pops, or kAnyType for pop and dup.
constexpr std::int32_t kAnyType = -1;

// The types an instruction pops (second operand last) and the type it
// pushes (-1 for none); dup pushes a copy of what it takes.
struct StackEffect {
  std::int32_t pops[2];  // types popped, top first; -2 for no pop
  std::int32_t pushes;   // type pushed, or -1
};

constexpr std::int32_t kNoPop = -2;

StackEffect effect_of(const Instruction& in) {
  std::int32_t t = in.type;
  switch (in.base) {
    case kOpPushInt:
    case kOpPushReal:
    case kOpPushWu:
    case kOpPushString:
    case kOpPushSeries:
      return {{kNoPop, kNoPop}, in.opcode - kOpPushInt};
    case kOpPushVar: return {{kNoPop, kNoPop}, t};
    case kOpAssign: return {{t, kNoPop}, -1};
    case kOpEq: case kOpNe: case kOpLe: case kOpGe: case kOpLt: case kOpGt:
      return {{t, t}, kTypeInt};
    case kOpNeg: return {{t, kNoPop}, t};
    case kOpAdd: case kOpSub: case kOpMul: case kOpDiv: return {{t, t}, t};
    case kOpIn: case kOpRange: return {{t, kNoPop}, kTypeInt};
    case kOpPop: return {{kAnyType, kNoPop}, -1};
    case kOpAnd: case kOpOr: return {{kTypeInt, kTypeInt}, kTypeInt};
    case kOpNot: return {{kTypeInt, kNoPop}, kTypeInt};
    case kOpJumpIfZero: return {{kTypeInt, kNoPop}, -1};
    case kOpConcat: return {{kTypeString, kTypeString}, kTypeString};
    default:
      for (const ConversionTypes& row : kConversionTypes)
        if (row.opcode == in.opcode)
          return {{row.from, kNoPop}, row.to};
      return {{kNoPop, kNoPop}, -1};  // dup, jmp, halt, end: handled by the walk
  }
}

// Applies the instruction in to *stack; false (with the fault) when it pops
// from an empty stack or a value of another type.
bool apply_effect(LoadState& state, const Instruction& in, StackTree* tree, std::int32_t* stack) {
  if (in.opcode == kOpDup) {
    if (*stack == kEmptyStack)
      return fail(state, in.offset, "dup on an empty stack");
    *stack = push_type(tree, *stack, tree->nodes[static_cast<std::size_t>(*stack)].type);
    return true;
  }
  StackEffect effect = effect_of(in);
  for (std::int32_t type : effect.pops) {
    if (type == kNoPop)
      break;
    if (*stack == kEmptyStack)
      return fail(state, in.offset, instruction_name(in.opcode) + " on an empty stack");
    const StackNode& top = tree->nodes[static_cast<std::size_t>(*stack)];
    if (type != kAnyType && top.type != type)
      return fail(state, in.offset, instruction_name(in.opcode) + " takes " + kValueTypeNames[type] + " and finds " +
                                        kValueTypeNames[top.type]);
    *stack = top.below;
  }
  if (effect.pushes >= 0)
    *stack = push_type(tree, *stack, static_cast<std::int8_t>(effect.pushes));
  return true;
}

// Hands the stack at the start of code[target] to the walk: the first path
// that gets there sets it, every other must bring the same types.
bool meet(LoadState& state, const Instruction& from, std::size_t target, std::int32_t stack,
          std::vector<std::int32_t>* entries, std::vector<char>* seen, std::vector<std::size_t>* work) {
  if (!(*seen)[target]) {
    (*seen)[target] = 1;
    (*entries)[target] = stack;
    work->push_back(target);
    return true;
  }
  if ((*entries)[target] != stack)
    return fail(state, from.offset, "paths meet with different stacks at offset " +
                                        std::to_string(state.table->code[target].offset));
  return true;
}

// Follows every path from the first instruction and checks that each
// instruction finds the types it takes on the stack, and that paths that
// meet bring the same types. Only the starts of blocks keep their stack.
bool check_stack(LoadState& state) {
  const std::vector<Instruction>& code = state.table->code;
  std::vector<char> leader(code.size(), 0);
  leader[0] = 1;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i].target >= 0)
      leader[static_cast<std::size_t>(code[i].target)] = 1;
    if ((code[i].opcode == kOpJumpIfZero || code[i].opcode == kOpJump || code[i].opcode == kOpHalt) &&
        i + 1 < code.size())
      leader[i + 1] = 1;
  }
  StackTree tree;
  std::vector<std::int32_t> entries(code.size(), kEmptyStack);
  std::vector<char> seen(code.size(), 0);
  std::vector<std::size_t> work = {0};
  seen[0] = 1;
  while (!work.empty()) {
    std::size_t i = work.back();
    work.pop_back();
    std::int32_t stack = entries[i];
    for (;;) {
      const Instruction& in = code[i];
      if (in.opcode == kOpHalt || in.opcode == kOpEndOfCode)
        break;
      if (!apply_effect(state, in, &tree, &stack))
        return false;
      if (in.opcode == kOpJump || in.opcode == kOpJumpIfZero) {
        if (!meet(state, in, static_cast<std::size_t>(in.target), stack, &entries, &seen, &work))
          return false;
        if (in.opcode == kOpJump)
          break;
      }
      // A list runs to its endl, a range over its two bounds.
      std::size_t next = i + 1;
      if (in.base == kOpIn)
        while (code[next - 1].opcode != kOpEndList) ++next;
      else if (in.base == kOpRange)
        next = i + 3;
      if (leader[next]) {
        if (!meet(state, in, next, stack, &entries, &seen, &work))
          return false;
        break;
      }
      i = next;
    }
  }
  return true;
}

// Record 14: the instructions up to the end marker, which ends the record,
// with halt right before it.
bool code_record(LoadState& state) {
  std::size_t start = 0;
  std::int32_t length = 0;
  if (!record_head(state, kRecCode, "code", kRecordHeadBytes, &start, &length))
    return false;
  std::size_t end = start + static_cast<std::size_t>(length);
  if ((static_cast<std::size_t>(length) - kHeadBytes) % kWordBytes != 0)
    return fail(state, start, "code record length " + std::to_string(length) + " is not 8 and whole words");
  CompiledTable& table = *state.table;
  table.code_offset = state.at;
  std::vector<std::int32_t> addresses;  // word address of each instruction
  bool ended = false;
  while (state.at < end) {
    if (ended)
      return fail(state, state.at, "code goes on after the end marker");
    Instruction in;
    std::int32_t words = 0;
    if (!decode_instruction(state, state.at, end, &in, &words))
      return false;
    addresses.push_back(static_cast<std::int32_t>((state.at - table.code_offset) / kWordBytes));
    table.code.push_back(in);
    state.at += static_cast<std::size_t>(words) * kWordBytes;
    ended = in.opcode == kOpEndOfCode;
  }
  if (!ended)
    return fail(state, start, "code ends without the end marker");
  if (table.code.size() < 2 || table.code[table.code.size() - 2].opcode != kOpHalt)
    return fail(state, table.code.back().offset, "end marker without halt before it");
  return check_structure(state, addresses) && check_stack(state);
}

bool end_record(LoadState& state) {
  std::size_t start = 0;
  if (!fixed_record(state, kRecEnd, "end", 0, &start))
    return false;
  if (state.at != state.size)
    return fail(state, state.at, "bytes after the end record");
  return true;
}

}  // namespace

bool load_compiled_table(const unsigned char* bytes, std::size_t size, CompiledTable* table,
                         LoadError* error) {
  *table = CompiledTable{};
  *error = LoadError{};
  LoadState state;
  state.bytes = bytes;
  state.size = size;
  state.table = table;
  state.error = error;
  gather_properties(state);
  return text_record(state, kRecTitle, "title", kFileTitle, &table->title) &&
         text_record(state, kRecVersion, "version", kFileVersion, &table->version) &&
         int_record(state, kRecPriority, "priority", 0, 1, &table->priority) &&
         int_record(state, kRecUnits, "units", 0, kMaxUnits, &table->units) &&
         factor_record(state, kRecSuPerMu, "su_per_mu", &table->su_per_mu) &&
         factor_record(state, kRecPuPerSu, "pu_per_su", &table->pu_per_su) && string_pools(state) &&
         series_pools(state) && code_record(state) && end_record(state);
}

std::string load_error_text(const LoadError& error) {
  return "offset " + std::to_string(error.offset) + ": " + error.what;
}

bool is_accepted_opcode(std::int32_t opcode) {
  std::int32_t type = -1;
  return find_accepted(opcode, &type) != nullptr;
}
