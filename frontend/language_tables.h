#ifndef TABVET_FRONTEND_LANGUAGE_TABLES_H_
#define TABVET_FRONTEND_LANGUAGE_TABLES_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// The two fixed tables of the pen-table language: the predefined variables a
// table may read and assign, and the named constants it may write. Both are
// constant data; everything else (lexer, semantic analysis, code generator,
// listings, feature table reader) reads them through the accessors below and
// passes variables and constants around by their index in their table.

// Value types, numbered alike in the tables, the type stack, the opcodes (type
// added to a base opcode) and the listings (ORDER VALUE TYPES: kTypeSuffixes
// and the five id pairs of PredefinedVariable follow this order).
constexpr std::int32_t kTypeInt = 0;     // 32-bit integer, also the truth values
constexpr std::int32_t kTypeReal = 1;    // 64-bit float
constexpr std::int32_t kTypeWu = 2;      // working units: whole positional units
constexpr std::int32_t kTypeString = 3;  // a text in one of the string pools
constexpr std::int32_t kTypeSeries = 4;  // a list of reals in one of the series pools
constexpr std::int32_t kValueTypeCount = 5;
constexpr std::int32_t kNoType = -1;     // a variable that cannot be read

// Conversion codes between value types (ORDER CONVERSIONS: the code generator maps 1..6 to the
// cvt_ opcodes 0x1C0, 0x1D0, 0x1A0, 0x1B0, 0x1E0, 0x1F0 in this order).
constexpr std::int32_t kConvNone = 0;
constexpr std::int32_t kConvRealToInt = 1;
constexpr std::int32_t kConvRealToWu = 2;
constexpr std::int32_t kConvIntToReal = 3;
constexpr std::int32_t kConvIntToWu = 4;
constexpr std::int32_t kConvWuToInt = 5;
constexpr std::int32_t kConvWuToReal = 6;
constexpr std::int32_t kConvCount = 7;

/// A number made a 32-bit integer, as every conversion to int or to
/// positional units makes it, at compile time and at run time alike: cut
/// toward zero, NaN gives 0, and a value beyond the range the nearest end.
inline std::int32_t truncate_to_int32(double value) {
  if (std::isnan(value)) return 0;
  double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(truncated);
}

// Listing suffix of each value type (ORDER VALUE TYPES).
constexpr const char* kTypeSuffixes[kValueTypeCount] = {"_i", "_r", "_wu", "_s", "_a"};

constexpr std::int32_t kNoProperty = -1;  // read_id / write_id: not readable / not assignable
constexpr int kTableNameSize = 32;        // name field: up to 31 characters and the NUL

// Literal pools that assigned strings and series go to.
constexpr std::int32_t kStringPoolCount = 4;   // 0 general, 1 font, 2 pattern, 3 style
constexpr std::int32_t kSeriesPoolCount = 2;   // 0 general (3 values), 1 style (pairs)

// Read and write property numbers of one value type of a variable.
struct PropertyIds {
  std::int32_t read_id;   // property read as this type, or kNoProperty
  std::int32_t write_id;  // property assigned from this type, or kNoProperty
};

// One predefined variable.
struct PredefinedVariable {
  char name[kTableNameSize];            // lower case, NUL-terminated
  std::int32_t min_abbrev;              // fewest leading characters that name it
  PropertyIds ids[kValueTypeCount];     // per value type (ORDER VALUE TYPES)
  std::int32_t string_pool;             // pool of string literals assigned to it, 0..3
  std::int32_t series_pool;             // pool of series literals assigned to it, 0..1
  std::int32_t list_flag;               // non-zero: may stand as an .in./.ni. list
  std::int32_t has_range;               // 1: assigned constants are range-checked
  std::int32_t range_min;               // inclusive lower bound when has_range
  std::int32_t range_max;               // inclusive upper bound when has_range
};

// One named constant; every named constant has type int.
struct NamedConstant {
  char name[kTableNameSize];  // NUL-terminated
  std::int32_t min_abbrev;    // fewest leading characters that name it
  std::int32_t value;         // its integer value
};

constexpr std::int32_t kVariableCount = 142;
constexpr std::int32_t kConstantCount = 46;
constexpr std::int32_t kMaxPropertyId = 152;   // property numbers run 0..152
constexpr std::int32_t kUnusedPropertyId = 35; // the one number no variable uses

// Indices of the variables other units treat specially (checked against the
// table's names in language_tables.cc).
constexpr std::int32_t kVarColor = 9;
constexpr std::int32_t kVarEndcap = 12;
constexpr std::int32_t kVarFont = 16;
constexpr std::int32_t kVarPattern = 30;
constexpr std::int32_t kVarPriority = 33;
constexpr std::int32_t kVarStyle = 37;
constexpr std::int32_t kVarUnits = 49;

// The tables, in the order lookups depend on.
extern const PredefinedVariable kPredefinedVariables[kVariableCount];
extern const NamedConstant kNamedConstants[kConstantCount];

// Rows of a name table grouped by the first byte of their name, each group in
// table order. A word can only name a row whose name begins with the word's
// lower-cased first byte, so a lookup tries that group alone and its first
// match is still the first match in table order.
constexpr int kByteValues = 256;
template <std::size_t N>
struct FirstByteIndex {
  std::int16_t start[kByteValues + 1];  // group of byte b: order[start[b]] .. order[start[b + 1] - 1]
  std::int16_t order[N];                // row numbers, stably sorted by first byte
};

/// Groups the rows of a table (anything with a `name` whose first byte
/// counts) by first byte; meant to run at compile time.
template <typename Row, std::size_t N>
constexpr FirstByteIndex<N> make_first_byte_index(const Row (&rows)[N]) {
  FirstByteIndex<N> index{};
  std::int16_t counts[kByteValues] = {};
  for (std::size_t i = 0; i < N; ++i) ++counts[static_cast<unsigned char>(rows[i].name[0])];
  index.start[0] = 0;
  for (int b = 0; b < kByteValues; ++b) {
    index.start[b + 1] = static_cast<std::int16_t>(index.start[b] + counts[b]);
  }
  std::int16_t next[kByteValues] = {};
  for (int b = 0; b < kByteValues; ++b) next[b] = index.start[b];
  for (std::size_t i = 0; i < N; ++i) {
    index.order[next[static_cast<unsigned char>(rows[i].name[0])]++] = static_cast<std::int16_t>(i);
  }
  return index;
}

/// Whether word names an entry called name with minimum abbreviation
/// min_abbrev: the word, lower-cased, is a prefix of name (or all of it) and
/// has at least min_abbrev characters. A word longer than name never matches.
bool matches_abbreviation(std::string_view word, const char* name, std::int32_t min_abbrev);

/// Index of the first predefined variable that word names (any letter case),
/// or -1 when none does.
std::int32_t find_variable(std::string_view word);

/// Index of the first named constant that word names (any letter case), or -1
/// when none does.
std::int32_t find_constant(std::string_view word);

/// Index of the variable that reads property number property as a value of
/// type (reads true) or is assigned it from type (reads false), or -1 when
/// none does. No two variables share a property number and type, so the
/// answer is the one variable; tools name results and operands by it.
std::int32_t find_property_variable(std::int32_t property, std::int32_t type, bool reads);

// Accessors. None checks the index; pass indices obtained from a lookup.

/// The variable's lower-case name.
const char* var_name(std::int32_t variable);
/// The first value type (int, real, wu, string, series) under which the
/// variable can be read, or kNoType when it cannot be read.
std::int32_t var_read_type(std::int32_t variable);
/// The read property number of var_read_type; the series read_id (-1) when
/// the variable cannot be read.
std::int32_t var_read_id(std::int32_t variable);
/// 1 when a value of type can be assigned to the variable, else 0 (also for
/// a type outside 0..4).
std::int32_t var_is_writable(std::int32_t variable, std::int32_t type);
/// The property number under which a value of type is assigned; -1 when it
/// cannot be, or for a type outside 0..4.
std::int32_t var_write_id(std::int32_t variable, std::int32_t type);
/// The string pool of strings assigned to the variable, 0..3.
std::int32_t var_string_pool(std::int32_t variable);
/// The series pool of series assigned to the variable, 0..1.
std::int32_t var_series_pool(std::int32_t variable);
/// Non-zero when the variable may stand as an .in./.ni. list.
std::int32_t var_list_flag(std::int32_t variable);
/// 1 when constants assigned to the variable are range-checked, else 0.
std::int32_t var_has_range(std::int32_t variable);
/// Inclusive lower bound of the range (0 without a range).
std::int32_t var_range_min(std::int32_t variable);
/// Inclusive upper bound of the range (0 without a range).
std::int32_t var_range_max(std::int32_t variable);

/// The constant's name.
const char* const_name(std::int32_t constant);
/// The constant's integer value.
std::int32_t const_value(std::int32_t constant);

#endif  // TABVET_FRONTEND_LANGUAGE_TABLES_H_
