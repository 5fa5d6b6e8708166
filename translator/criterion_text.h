#ifndef TABVET_TRANSLATOR_CRITERION_TEXT_H_
#define TABVET_TRANSLATOR_CRITERION_TEXT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "featuretable/feature_model.h"

// The criterion lines of the generated pen table: every present criterion of
// a feature becomes one "if (...) then" line, nested one level deeper than
// the one before.

// Results of the line writers.
constexpr int kWriteOk = 0;
constexpr int kWriteFailed = 9;       // a line could not be written
constexpr int kNestingTooDeep = 51;   // more than kMaxConditionDepth conditions

// Deepest nesting of condition lines one feature may produce, counting its
// ancestors' criteria; the line past it is still written, then the
// translation fails.
constexpr int kMaxConditionDepth = 100;

// Blanks of indentation per level.
constexpr int kIndentWidth = 4;

/// Where a generated line came from in the feature table.
struct PenLineOrigin {
  std::int32_t line = 0;          // 1-based feature-table line, 0 when none
  std::int32_t first_column = 0;  // 1-based first byte of a value the line copies verbatim, 0: the whole line
  std::int32_t end_column = 0;    // one past the value's last byte, 0: the whole line
  std::string feature;            // dotted name of the feature being written, empty outside them
};

/// Where the generated pen table goes: a file, or a text in memory that can
/// keep the origin of every line. The writers set origin before they write
/// the lines it stands for, when origins are kept.
struct PenOutput {
  std::FILE* file = nullptr;                     // the file written, or null for text
  std::string* text = nullptr;                   // the text written when file is null
  std::vector<PenLineOrigin>* origins = nullptr;  // one per line of text, when kept
  const TablePlaces* places = nullptr;           // where the loaded table's things were read
  PenLineOrigin origin;                          // the origin of the lines written next
};

/// True when the output keeps origins: the writers work them out only then.
inline bool keeps_origins(const PenOutput* out) { return out->origins != nullptr; }

/// Sets out->origin to place (the whole line, no line when place is null),
/// with the columns of value when the place's line holds it (its last
/// occurrence: the value ends a feature-table line); the feature stays.
void set_origin(PenOutput* out, const SourcePlace* place, std::string_view value = std::string_view());

/// Writes one line: level times four blanks, the text and a line feed; a
/// line feed inside text makes two lines, each with the origin. Returns 0,
/// or 9 when a file write fails or the file is already in error (so an
/// earlier unreported failure is reported by the next line).
int write_line(PenOutput* out, int level, std::string_view text);

/// Returns name, a blank, the operator's spelling, a blank and value; with
/// as_if set, wrapped as "if (" ... ") then".
std::string condition_text(std::string_view name, std::uint32_t code, std::string_view value, bool as_if);

/// Writes the condition lines of the record's present criteria in their fixed
/// order, each at *level, which rises by one per line (the caller sees the
/// raised level). Returns 0; 9 when a line cannot be written; 51 after
/// message kMsgNestingTooDeep when *level reaches 101.
int write_criteria(PenOutput* out, const Feature* record, int* level);

#endif  // TABVET_TRANSLATOR_CRITERION_TEXT_H_
