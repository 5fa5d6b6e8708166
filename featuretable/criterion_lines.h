#ifndef TABVET_FEATURETABLE_CRITERION_LINES_H_
#define TABVET_FEATURETABLE_CRITERION_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "featuretable/feature_model.h"

// Criterion lines ("level .eq. 5") of a feature's definition part and of the
// value maps, and the tag definition lines ("tag_name = 't'") of its defasg
// part. Each parser stores one line into a feature and returns 0, or a
// non-zero code when the line failed (with the messages the line deserves).

/// Parses one criterion line (keyword, operator word, value) into feature.
/// Returns 0, or 34 bad operator, 36 unrecognised keyword, 42 over-long value,
/// 47 several values need a list operator, 50 bad value, 43 angle out of
/// range, 45 bad truth value, 12 out of memory (message), or a value check's
/// result code.
int parse_criterion_line(Feature* feature, const std::string& line);

/// Parses one tag definition line (tag_name or tag_set = value) into feature.
/// Returns 0, 35 (no '='), 36 (unrecognised name), 45 (bad value) or 12 (out
/// of memory, message printed).
int parse_tag_definition_line(Feature* feature, const std::string& line);

// Result codes of the line parsers (besides the value checks' own codes).
constexpr int kLineStored = 0;
constexpr int kLineNoEquals = 35;           // a name = value line without '='
constexpr int kLineBadOperator = 34;        // no operator, or one the criterion does not allow
constexpr int kLineUnknownName = 36;        // unrecognised keyword or name
constexpr int kLineTooLong = 42;            // over-long value
constexpr int kLineOutOfRange = 43;         // angle or number outside its range
constexpr int kLineBadValue = 45;           // bad truth value, or a bad assignment value
constexpr int kLineNeedsListOperator = 47;  // several values with a single-value operator
constexpr int kLineBadListValue = 50;       // bad value, message printed

// Text helpers the line parsers share.

/// Whether word, ignoring letter case, is a leading part of name (the whole
/// name included). An empty word or one longer than name never matches.
bool abbreviates(std::string_view word, std::string_view name);

/// The text without its leading blanks and tabs and without its trailing
/// blanks, tabs, carriage returns and line feeds.
std::string_view trim_value(std::string_view text);

/// The first word of text: its first run of characters that are not white
/// space (blank, tab, line feed, vertical tab, form feed, carriage return).
std::string_view first_word(std::string_view text);

/// A value as messages show it: without leading blanks and tabs and cut at
/// its first line feed.
std::string value_as_written(std::string_view text);

/// A quoted name cut to length characters: its opening quote (or ' when it
/// has none), the next length characters and the same quote again.
std::string requote_name(std::string_view text, std::size_t length);

/// The name of a name = value line: the first word of the text before the
/// first '='. Empty when the line has no '='.
std::string_view assignment_name(std::string_view line);

#endif  // TABVET_FEATURETABLE_CRITERION_LINES_H_
