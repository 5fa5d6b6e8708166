#ifndef TABVET_FEATURETABLE_ASSIGNMENT_LINES_H_
#define TABVET_FEATURETABLE_ASSIGNMENT_LINES_H_

#include <string>

#include "featuretable/feature_model.h"
#include "featuretable/line_reader.h"

// Assignment lines ("color = 3") of a feature's symbology part.

/// Parses one assignment line into feature. file is read only for the
/// look-ahead that pairs an envr_variable line with its envr_value line.
/// Returns 0, 35 (no '='), 36 (unrecognised name), 43 (number out of range),
/// 45 (bad value), 12 (out of memory), or a value check's result code.
int parse_assignment_line(Feature* feature, const std::string& line, LineSource* input);

#endif  // TABVET_FEATURETABLE_ASSIGNMENT_LINES_H_
