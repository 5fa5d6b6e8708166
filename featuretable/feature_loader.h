#ifndef TABVET_FEATURETABLE_FEATURE_LOADER_H_
#define TABVET_FEATURETABLE_FEATURE_LOADER_H_

#include <cstdio>

#include "featuretable/feature_model.h"

// Loads a feature table file into a FeatureTable: the magic line, the global
// section, character substitutions, value maps and the feature blocks, linked
// into a tree by their dotted names. Every problem is reported through the
// message services as it is met.

// Load results.
constexpr int kLoadOk = 0;
constexpr int kLoadErrors = 1;        // the file had errors (messages printed)
constexpr int kLoadCannotOpen = 6;
constexpr int kLoadCannotClose = 11;
constexpr int kLoadOutOfMemory = 12;
constexpr int kLoadNotFeatureTable = 56;

// The magic that opens every feature table.
constexpr char kFeatureTableMagic[] = "MR_FETBL";

/// Opens, reads and closes the file at path. Returns kLoadOk with *table
/// designating the loaded table (owned by the caller: free_feature_table), or
/// one of the other load results; *table is then null and nothing is leaked.
int load_feature_table(const char* path, FeatureTable** table);

/// Reads the first line of an open file: 0 when it starts with the magic, 2
/// when it does not or the file is empty.
int is_feature_table(std::FILE* file);

#endif  // TABVET_FEATURETABLE_FEATURE_LOADER_H_
