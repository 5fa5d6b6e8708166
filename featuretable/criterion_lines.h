#ifndef TABVET_FEATURETABLE_CRITERION_LINES_H_
#define TABVET_FEATURETABLE_CRITERION_LINES_H_

#include <cstdint>
#include <string>

#include "featuretable/feature_model.h"

// Criterion lines ("level .eq. 5") of a feature's definition part and of the
// value maps, and the tag definition lines ("tag_name = 't'") of its defasg
// part. Each parser stores one line into a feature and returns 0, or a
// non-zero code when the line failed (with the messages the line deserves).

/// Parses one criterion line (keyword, operator word, value) into feature.
/// Returns 0, or 34 bad operator, 36 unrecognised keyword, 42 over-long value,
/// 47 several values need a list operator, 50 bad value, 43 angle out of
/// range, 45 bad truth value, or a value check's result code.
int parse_criterion_line(Feature* feature, const std::string& line);

/// The operator code of an operator word (the four characters from its first
/// '.'), or 0 when it has none.
std::uint32_t parse_operator(const std::string& word);

/// Parses one tag definition line (tag_name or tag_set = value) into feature.
/// Returns 0, 35 (no '='), 36 (unrecognised name) or 45 (bad value).
int parse_tag_definition_line(Feature* feature, const std::string& line);

#endif  // TABVET_FEATURETABLE_CRITERION_LINES_H_
