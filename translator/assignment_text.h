#ifndef TABVET_TRANSLATOR_ASSIGNMENT_TEXT_H_
#define TABVET_TRANSLATOR_ASSIGNMENT_TEXT_H_

#include <cstdio>
#include <string>

#include "featuretable/feature_model.h"
#include "translator/criterion_text.h"

// The assignment lines of the generated pen table. Every assignment is read
// with the inherit rule applied: a feature that inherits reads its
// assignments from the nearest ancestor that does not, or from its top-level
// ancestor when all of them inherit.

/// Writes the assignment lines of a plotted feature at level, in their fixed
/// order: ignore_element = .false., the priority when priorities_differ, the
/// present items and the feature's own environment settings. Always returns
/// 0: a failed write ends the lines and is reported by the next line written.
int write_assignments(PenOutput* out, const Feature* feature, int level, bool priorities_differ);

/// The first present assignment (the priority last) as its keyword and value
/// text. Returns 0, or 2 when there is none.
int first_assignment_text(const Feature* feature, std::string* name, std::string* value);

#endif  // TABVET_TRANSLATOR_ASSIGNMENT_TEXT_H_
