#ifndef TABVET_TRANSLATOR_CRITERION_TEXT_H_
#define TABVET_TRANSLATOR_CRITERION_TEXT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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

/// Writes one line: level times four blanks, the text and a line feed.
/// Returns 0, or 9 when the write fails or the file is already in error (so
/// an earlier unreported failure is reported by the next line).
int write_line(std::FILE* file, int level, std::string_view text);

/// Returns name, a blank, the operator's spelling, a blank and value; with
/// as_if set, wrapped as "if (" ... ") then".
std::string condition_text(std::string_view name, std::uint32_t code, std::string_view value, bool as_if);

/// Writes the condition lines of the record's present criteria in their fixed
/// order, each at *level, which rises by one per line (the caller sees the
/// raised level). Returns 0; 9 when a line cannot be written; 51 after
/// message kMsgNestingTooDeep when *level reaches 101.
int write_criteria(std::FILE* file, const Feature* record, int* level);

#endif  // TABVET_TRANSLATOR_CRITERION_TEXT_H_
