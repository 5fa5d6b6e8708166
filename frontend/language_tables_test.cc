/*
 * Tests the pen-table language's two fixed tables and their lookups with GoogleTest. It checks the
 * property numbering across all variables, the shape each variable row keeps, the string and
 * series pools, that names are unique, and field-by-field samples of chosen rows and constants.
 * Lookup cases follow the lexer's order, variables before constants. The last test holds the
 * first-byte indexed find_variable and find_constant to a plain scan of every row in table order,
 * over every prefix of every name in both letter cases.
 */
#include "frontend/language_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LanguageTables, EveryPropertyNumberButOneIsUsedExactlyOnce) {
  // One counter per property number 0..kMaxPropertyId, so an id outside that range fails the
  // bounds asserts before it can index past the vector.
  std::vector<int> uses(kMaxPropertyId + 1, 0);
  for (int v = 0; v < kVariableCount; ++v) {
    for (int type = 0; type < kValueTypeCount; ++type) {
      // A pair whose write_id equals its read_id names one property, so its write is swapped for
      // kNoProperty and skipped. For example, color's int pair {11, 11} counts 11 once.
      const PropertyIds ids = kPredefinedVariables[v].ids[type];
      // Read and write of one pair count once.
      for (int id : {ids.read_id, ids.write_id == ids.read_id ? kNoProperty : ids.write_id}) {
        if (id == kNoProperty) continue;
        ASSERT_GE(id, 0) << var_name(v);
        ASSERT_LE(id, kMaxPropertyId) << var_name(v);
        ++uses[id];
      }
    }
  }
  // Each number must be used exactly once, except kUnusedPropertyId, which must be unused; a
  // duplicated or shifted id shows up here as a count of 0 or 2.
  for (int id = 0; id <= kMaxPropertyId; ++id) {
    EXPECT_EQ(uses[id], id == kUnusedPropertyId ? 0 : 1) << "property " << id;
  }
}

TEST(LanguageTables, VariableRowsKeepTheirShape) {
  for (int v = 0; v < kVariableCount; ++v) {
    const PredefinedVariable& row = kPredefinedVariables[v];
    SCOPED_TRACE(row.name);
    // Counts the types with a read property; at most one is allowed, so the first readable type
    // that var_read_type finds is the only one.
    int readable = 0;
    for (int type = 0; type < kValueTypeCount; ++type) {
      const PropertyIds ids = row.ids[type];
      if (ids.read_id != kNoProperty) ++readable;
      if (ids.read_id != kNoProperty && ids.write_id != kNoProperty) {
        EXPECT_EQ(ids.read_id, ids.write_id);
      }
    }
    EXPECT_LE(readable, 1);
    // No row reads a series and no row sets list_flag, so both are asserted zero for every row.
    EXPECT_EQ(row.ids[kTypeSeries].read_id, kNoProperty);
    EXPECT_EQ(row.list_flag, 0);
    EXPECT_TRUE(row.has_range == 0 || row.has_range == 1);
    // Without a range both bounds stay 0, which the accessors var_range_min and var_range_max
    // report as is.
    if (row.has_range == 0) {
      EXPECT_EQ(row.range_min, 0);
      EXPECT_EQ(row.range_max, 0);
    } else {
      EXPECT_LE(row.range_min, row.range_max);
    }
    EXPECT_GE(row.min_abbrev, 1);
    // A name of 1..31 bytes fits with its NUL in the kTableNameSize field.
    const std::size_t length = std::strlen(row.name);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, static_cast<std::size_t>(kTableNameSize));
    for (std::size_t i = 0; i < length; ++i) {
      // Names must hold no upper-case letter, because lookups lower-case the word and compare it
      // byte by byte with the stored name.
      EXPECT_FALSE(std::isupper(static_cast<unsigned char>(row.name[i])));
    }
  }
}

TEST(LanguageTables, OnlyFontPatternAndStyleUseTheirOwnPools) {
  for (int v = 0; v < kVariableCount; ++v) {
    // Expected string pool: 1 for font, 2 for pattern, 3 for style, 0 for all others; style alone
    // uses series pool 1.
    int string_pool = 0;
    if (v == kVarFont) string_pool = 1;
    if (v == kVarPattern) string_pool = 2;
    if (v == kVarStyle) string_pool = 3;
    EXPECT_EQ(var_string_pool(v), string_pool) << var_name(v);
    EXPECT_EQ(var_series_pool(v), v == kVarStyle ? 1 : 0) << var_name(v);
  }
}

TEST(LanguageTables, NamesAreUniqueInBothTables) {
  std::vector<std::string> names;
  for (int v = 0; v < kVariableCount; ++v) names.push_back(var_name(v));
  for (int c = 0; c < kConstantCount; ++c) names.push_back(const_name(c));
  // Compares every pair from both tables together, so a variable may not share a name with a
  // constant either.
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  }
}

// Rows spot-checked field by field, to catch a shifted or mistyped row that
// still keeps the table's invariants.
struct VariableRowCase {
  const char* name;
  int index;
  int min_abbrev;
  int read_type;
  int read_id;
  int write_ids[kValueTypeCount];
  int has_range;
  int range_min;
  int range_max;
};

TEST(LanguageTables, SelectedVariableRows) {
  // write_ids run in value-type order (int, real, wu, string, series), with -1 for a type that
  // cannot be assigned. mr_linestyle_lib's minimum of 100 exceeds its 16 characters, so no word
  // names it.
  const VariableRowCase cases[] = {
      {"angle", 0, 2, kTypeReal, 0, {-1, -1, -1, -1, -1}, 0, 0, 0},
      {"aperture", 1, 2, kNoType, -1, {1, -1, -1, -1, -1}, 1, 1, 256},
      {"boundary_color", 4, 10, kNoType, -1, {4, -1, -1, 5, 6}, 1, 0, 255},
      {"color", 9, 3, kTypeInt, 11, {11, -1, -1, 12, 13}, 1, 0, 255},
      {"endcap", 12, 1, kNoType, -1, {16, -1, -1, -1, -1}, 1, 0, 3},
      {"level_name", 20, 7, kTypeString, 149, {-1, -1, -1, 149, -1}, 1, 1, 128},
      {"level", 21, 2, kTypeInt, 26, {26, -1, -1, -1, -1}, 1, 1, 128},
      {"pattern", 30, 2, kNoType, -1, {-1, -1, -1, 36, -1}, 0, 0, 0},
      {"priority", 33, 2, kNoType, -1, {41, -1, -1, -1, -1}, 1, -1000000, 1000000},
      {"size", 36, 2, kTypeWu, 44, {-1, -1, 44, -1, -1}, 0, 0, 0},
      {"style", 37, 2, kTypeInt, 45, {45, -1, -1, 46, 47}, 1, 0, 7},
      {"width", 48, 2, kTypeWu, 58, {-1, -1, -1, -1, -1}, 0, 0, 0},
      {"units", 49, 2, kNoType, -1, {59, -1, -1, -1, -1}, 1, 1, 5},
      {"mr_linestyle_lib", 67, 100, kTypeString, 77, {-1, -1, -1, -1, -1}, 0, 0, 0},
      {"mr_logical_index", 74, 5, kNoType, -1, {-1, -1, -1, 84, -1}, 0, 0, 0},
      {"font_name", 89, 6, kTypeString, 99, {-1, -1, -1, 99, -1}, 0, 0, 0},
      {"tag_display", 97, 7, kTypeInt, 107, {-1, -1, -1, -1, -1}, 1, 0, 1},
      {"cls_shift_fraction", 123, 11, kTypeReal, 133, {-1, 133, -1, -1, -1}, 0, 0, 0},
      {"mr_ysize_num", 136, 10, kTypeReal, 146, {-1, -1, -1, -1, -1}, 0, 0, 0},
      {"text_node_number", 138, 11, kTypeInt, 148, {-1, -1, -1, -1, -1}, 0, 0, 0},
      {"mr_logical_name", 141, 15, kTypeString, 152, {-1, -1, -1, -1, -1}, 0, 0, 0},
  };
  for (const VariableRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(var_name(c.index), c.name);
    EXPECT_EQ(kPredefinedVariables[c.index].min_abbrev, c.min_abbrev);
    EXPECT_EQ(var_read_type(c.index), c.read_type);
    EXPECT_EQ(var_read_id(c.index), c.read_id);
    for (int type = 0; type < kValueTypeCount; ++type) {
      EXPECT_EQ(var_write_id(c.index, type), c.write_ids[type]) << "type " << type;
      // var_is_writable must agree with var_write_id type by type: 1 exactly where a write id
      // exists.
      EXPECT_EQ(var_is_writable(c.index, type), c.write_ids[type] != -1 ? 1 : 0);
    }
    EXPECT_EQ(var_has_range(c.index), c.has_range);
    EXPECT_EQ(var_range_min(c.index), c.range_min);
    EXPECT_EQ(var_range_max(c.index), c.range_max);
  }
}

TEST(LanguageTables, TypesOutsideTheFiveAreNeverWritable) {
  // -1, 5 and 100 lie outside the five value types, so both accessors must refuse them even for a
  // writable variable.
  for (int type : {-1, kValueTypeCount, 100}) {
    EXPECT_EQ(var_write_id(kVarColor, type), kNoProperty);
    EXPECT_EQ(var_is_writable(kVarColor, type), 0);
  }
}

TEST(LanguageTables, SelectedConstantValues) {
  struct Case {
    const char* name;
    int index;
    int value;
  };
  // no_tag_num holds the most negative 32-bit value, checking that the table keeps the full int
  // range.
  const Case cases[] = {
      {"false", 0, 0},          {".true.", 3, 1},          {"shape", 7, 6},
      {"text", 14, 17},         {"multiline", 19, 36},     {"construction_rule", 26, 6},
      {"meters", 29, 3},        {"points", 36, 7},         {"bevel", 41, 4},
      {"bspline_curve", 43, 27}, {"bspline_surface", 44, 24}, {"no_tag_num", 45, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(const_name(c.index), c.name);
    EXPECT_EQ(const_value(c.index), c.value) << c.name;
  }
}

// The result of looking a word up the way the lexer does after its keywords:
// variables first, then constants.
struct LookupCase {
  const char* word;
  const char* variable;  // nullptr: names no variable
  const char* constant;  // nullptr: names no constant (only asked when no variable)
};

TEST(LanguageTables, AbbreviationsResolveToTheFirstMatch) {
  // Examples: "co" is below color's minimum of 3 and names nothing; "angles" is longer than
  // "angle" and so never matches it; "te" names no variable and falls through to the constant
  // "text".
  const LookupCase cases[] = {
      {"col", "color", nullptr},
      {"COLOR", "color", nullptr},
      {"CoLoR", "color", nullptr},
      {"co", nullptr, nullptr},
      {"lev", "level", nullptr},
      {"level_n", "level_name", nullptr},
      {"level", "level", nullptr},
      {"pattern", "pattern", nullptr},
      {"pattern_c", "pattern_color", nullptr},
      {"cl", "class", nullptr},
      {"cls_n", "cls_name", nullptr},
      {"e", "endcap", nullptr},
      {"te", nullptr, "text"},
      {"text", nullptr, "text"},
      {"text_", nullptr, "text_node"},
      {"text_node_n", "text_node_number", nullptr},
      {"m", nullptr, "meters"},
      {"mi", "midline_joint", nullptr},
      {"mil", nullptr, nullptr},
      {"milli", nullptr, "millimeters"},
      {"t", nullptr, nullptr},
      {"f", nullptr, nullptr},
      {"fa", nullptr, nullptr},
      {"false", nullptr, "false"},
      {"TRUE", nullptr, "true"},
      {".true.", nullptr, ".true."},
      {".tr", nullptr, nullptr},
      {"angles", nullptr, nullptr},
      {"mr_linestyle_lib", nullptr, nullptr},
      {"mr_origin_", nullptr, nullptr},
      {"mr_origin_x", "mr_origin_x", nullptr},
      {"mr_origin", "mr_origin", nullptr},
      {"pri", "priority", nullptr},
      {"prim", nullptr, nullptr},
      {"prima", nullptr, "primary"},
      {"no_tag_num", nullptr, "no_tag_num"},
      {"", nullptr, nullptr},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.word);
    // The constant is asked only when no variable matched, as in the lexer; keywords are left out
    // here.
    const int v = find_variable(c.word);
    if (c.variable == nullptr) {
      EXPECT_EQ(v, -1) << (v >= 0 ? var_name(v) : "");
      const int k = find_constant(c.word);
      if (c.constant == nullptr) {
        EXPECT_EQ(k, -1) << (k >= 0 ? const_name(k) : "");
      } else {
        ASSERT_GE(k, 0);
        EXPECT_STREQ(const_name(k), c.constant);
      }
    } else {
      ASSERT_GE(v, 0);
      EXPECT_STREQ(var_name(v), c.variable);
    }
  }
}

TEST(LanguageTables, EveryNameFindsItsOwnRowWrittenInFull) {
  // No earlier row shadows a later one written in full; the few variables
  // whose minimum exceeds their name's length cannot be named at all.
  for (int v = 0; v < kVariableCount; ++v) {
    // A variable whose minimum exceeds its own length cannot be named even in full. For example,
    // mr_linestyle_lib has 16 characters and a minimum of 100, so the lookup must give -1.
    const bool nameable =
        kPredefinedVariables[v].min_abbrev <= static_cast<int>(std::strlen(var_name(v)));
    EXPECT_EQ(find_variable(var_name(v)), nameable ? v : -1) << var_name(v);
  }
  for (int c = 0; c < kConstantCount; ++c) EXPECT_EQ(find_constant(const_name(c)), c) << const_name(c);
}

TEST(LanguageTables, BytesAboveAsciiNeverMatch) {
  // The trailing high byte and the embedded NUL both make the fourth byte differ from color's, so
  // neither word is a prefix. A lone high byte must not lower-case into "e".
  EXPECT_EQ(find_variable("col\xC3"), -1);
  EXPECT_EQ(find_variable(std::string_view("col\0", 4)), -1);
  EXPECT_FALSE(matches_abbreviation("\xE9", "e", 1));
}

}  // namespace

namespace {

// The first row that word names, by trying every row in table order: what the
// indexed lookups must agree with.
template <typename Row, int N>
int scan_first_match(const std::string& word, const Row (&rows)[N]) {
  // Reference answer: the first row in table order that the word names, or -1, with no index
  // involved.
  for (int i = 0; i < N; ++i) {
    if (matches_abbreviation(word, rows[i].name, rows[i].min_abbrev)) return i;
  }
  return -1;
}

TEST(LanguageTables, IndexedLookupsAgreeWithATableScanForEveryPrefix) {
  // Every leading part of every name of both tables, in lower and upper case,
  // and the empty word: the first-byte index must give the scan's answer.
  std::vector<std::string> words = {""};
  // Adds each prefix of the name and its upper-case copy; "color" gives "c", "C", "co", "CO" and
  // so on, ten words.
  auto add_prefixes = [&words](const char* name) {
    std::string upper;
    // n runs from 1 up to the name's length, stopping once the byte before position n is the NUL.
    for (std::size_t n = 1; name[n - 1] != '\0'; ++n) {
      words.emplace_back(name, n);
      upper = words.back();
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      words.push_back(upper);
    }
  };
  for (const PredefinedVariable& v : kPredefinedVariables) add_prefixes(v.name);
  for (const NamedConstant& c : kNamedConstants) add_prefixes(c.name);
  // Upper-case words check that the index groups by the lower-cased first byte; the empty word
  // must give -1 from both lookups.
  for (const std::string& word : words) {
    EXPECT_EQ(find_variable(word), scan_first_match(word, kPredefinedVariables)) << word;
    EXPECT_EQ(find_constant(word), scan_first_match(word, kNamedConstants)) << word;
  }
}

}  // namespace
