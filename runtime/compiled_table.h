#ifndef TABVET_RUNTIME_COMPILED_TABLE_H_
#define TABVET_RUNTIME_COMPILED_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "backend/codegen.h"
#include "frontend/language_tables.h"

// The reader of compiled pen tables: takes the bytes of a file that
// `tabvet -o` wrote, checks every record and instruction, and hands back the
// table as plain data for the machine (runtime/machine.h), the disassembler
// and the fuzzer. Nothing of a file is trusted: a file that the code
// generator could not have written is refused with the byte offset of the
// first fault, and nothing is read outside the bytes given.
//
// Offsets in errors: a fault of a record names the record's first byte (its
// tag), a fault of an instruction the instruction's first byte (its opcode
// word), and a file that ends inside a record's tag and length the end of the
// file.

// Names of the value types in messages and listings (ORDER VALUE TYPES).
constexpr const char* kValueTypeNames[kValueTypeCount] = {"int", "real", "wu", "string", "series"};

// The type each conversion takes and the type it makes, one row per cvt_
// instruction: the loader checks the stack by it and the machine converts.
struct ConversionTypes {
  std::int32_t opcode;  // cvt_ opcode
  std::int32_t from;    // type popped
  std::int32_t to;      // type pushed
};
constexpr ConversionTypes kConversionTypes[] = {
    {kOpCvtIntReal, kTypeInt, kTypeReal}, {kOpCvtIntWu, kTypeInt, kTypeWu},
    {kOpCvtRealInt, kTypeReal, kTypeInt}, {kOpCvtRealWu, kTypeReal, kTypeWu},
    {kOpCvtWuInt, kTypeWu, kTypeInt},     {kOpCvtWuReal, kTypeWu, kTypeReal},
};
static_assert(std::size(kConversionTypes) == kConvCount - 1, "a row for every conversion but none");

// One decoded instruction of the code record.
struct Instruction {
  std::int32_t opcode;   // the opcode word as written (base + type for a typed opcode)
  std::int32_t base;     // the opcode without its type: kOpEq for eq_s
  std::int32_t type;     // value type added to base (kTypeInt ...), -1 for an untyped opcode
  std::int32_t operand;  // second word: push_i/push_wu value, push_v/assign property number,
                         // jz/jmp target address in words; 0 for all others
  double real;           // value of push_r, else 0
  std::int32_t pool;     // pool of push_s / push_a, else 0
  std::int32_t index;    // entry in that pool, else 0
  std::int32_t target;   // jz/jmp: index in CompiledTable::code of the target, else -1
  std::size_t offset;    // byte offset of the opcode word in the file
};

// A compiled table: the header facts, the pools and the code, all checked.
struct CompiledTable {
  std::string title;       // record 1, "Maren Resym File"
  std::string version;     // record 2, "07.00.00.00"
  std::int32_t priority = 0;  // record 3: 1 when the table assigns priority anywhere
  std::int32_t units = 0;     // record 4: 1 cm, 2 mm, 3 m, 4 in, 5 ft; 0 not assigned
  double su_per_mu = 0.0;     // record 5: sub-units per master unit
  double pu_per_su = 0.0;     // record 6: positional units per sub-unit
  std::array<std::vector<std::string>, kStringPoolCount> strings;           // pools 0..3, bytes without the NUL
  std::array<std::vector<std::vector<double>>, kSeriesPoolCount> series;  // pools 0..1
  std::vector<Instruction> code;  // every instruction, the final halt and end marker included
  std::size_t code_offset = 0;    // byte offset of the first code word (address 0)
};

/// The word address of in in table's code: what the jumps of the file name,
/// counted in 4-byte words from the first code word.
inline std::size_t code_address(const CompiledTable& table, const Instruction& in) {
  return (in.offset - table.code_offset) / sizeof(std::int32_t);
}

// Why a file was refused.
struct LoadError {
  std::size_t offset = 0;  // byte offset of the fault (see above)
  std::string what;        // what is wrong, in a few words: "string record longer than its file"
};

/// Reads and checks the compiled table in bytes[0..size): every record tag,
/// length and order, the pools, every instruction (only the opcode and type
/// combinations the code generator emits, operands, pool entries, property
/// numbers of the variable table for the type read or assigned, jump targets
/// on an instruction of the code, value lists and ranges whole), the final
/// halt and end marker, nothing after the end record, and the types on the
/// stack along every path (each instruction finds the types it takes; paths
/// that meet bring the same types). Returns true and
/// fills *table; returns false and fills *error at the first fault (*table is
/// then left in an unspecified state).
bool load_compiled_table(const unsigned char* bytes, std::size_t size, CompiledTable* table,
                         LoadError* error);

/// "offset 117: string record longer than its file".
std::string load_error_text(const LoadError& error);

/// Whether the code generator can emit opcode (base + type for a typed one):
/// the set of instructions load_compiled_table accepts.
bool is_accepted_opcode(std::int32_t opcode);

#endif  // TABVET_RUNTIME_COMPILED_TABLE_H_
