#ifndef TABVET_FEATURETABLE_VALUE_MAPS_H_
#define TABVET_FEATURETABLE_VALUE_MAPS_H_

#include <string_view>

#include "featuretable/feature_model.h"
#include "featuretable/line_reader.h"

// Value map sections ("valmap:"), which translate values of one element
// property into values of one plotting property.

// Results of read_value_map besides 0 and the failure codes.
constexpr int kValueMapNotHere = 72;    // the next line is no "valmap:" line (pushed back)
constexpr int kValueMapEndOfFile = 32;  // the file ended before a section

// Which side of a value map a property name is looked up for.
constexpr int kCriterionSide = 0;
constexpr int kAssignmentSide = 1;

/// Reads one value map section into table. Returns 0 (read; another may
/// follow; *end_of_file set when the file ended after it), 72, 32 (with
/// *end_of_file set), or a failure code: 1, 12, 35, 45, 57, 58, 81, 82.
int read_value_map(FeatureTable* table, LineSource* input, bool* end_of_file);

/// The value kind of a property name on one side. Returns 0 and the kind, or
/// 57 (criterion side) / 58 (assignment side) for a name that has none.
int property_value_kind(int side, std::string_view name, int* kind);

#endif  // TABVET_FEATURETABLE_VALUE_MAPS_H_
