#ifndef TABVET_FEATURETABLE_FEATURE_LOADER_H_
#define TABVET_FEATURETABLE_FEATURE_LOADER_H_

#include <cstddef>

#include "featuretable/feature_model.h"

// Loads a feature table file into a FeatureTable: the magic line, the global
// section, character substitutions, value maps and the feature blocks, linked
// into a tree by their dotted names. Every problem is reported through the
// message services as it is met.

// Load results.
constexpr int kLoadOk = 0;
constexpr int kLoadErrors = 1;        // the file had errors (messages printed)
constexpr int kLoadOutOfMemory = 12;
constexpr int kLoadNotFeatureTable = 56;

// The magic that opens every feature table.
constexpr char kFeatureTableMagic[] = "MR_FETBL";

/// Loads the feature table whose bytes are data[0..size), read whole in
/// binary; name (its path) is what messages call it. A UTF-8 byte-order mark
/// at the start is skipped, and one or more Ctrl-Z bytes at the very end, with
/// at most one line end after them, end the text (cmd's copy leaves them).
/// Returns kLoadOk with *table designating the loaded table (owned by the
/// caller: free_feature_table), or one of the other load results; *table is
/// then null and nothing is leaked. With keep_places the table's places
/// record the line of everything loaded (they point into data, so the
/// places are good while data is).
int load_feature_table_text(const char* name, const char* data, std::size_t size,
                            FeatureTable** table, bool keep_places = false);

#endif  // TABVET_FEATURETABLE_FEATURE_LOADER_H_
