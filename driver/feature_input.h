#ifndef TABVET_DRIVER_FEATURE_INPUT_H_
#define TABVET_DRIVER_FEATURE_INPUT_H_

#include <string>

#include "frontend/source_text.h"

// What convert_feature_table made of the input.
enum class FeatureInput {
  kAsIs,        // not a feature table, or one that did not load: *path is unchanged
  kTranslated,  // *path names a complete temporary pen table, to delete after the compile
  kPartial,     // the translation stopped part-way: *path names the partial pen table,
                // which is compiled for its messages and kept for inspection
};

/// Looks at the first eight bytes of the input read from *path. A feature
/// table ("MR_FETBL") is loaded from those bytes and translated into a new
/// temporary pen table, and *path then names that file; the text is released
/// once the table is loaded, and kept for the compile when it is not.
/// Prints its own failures. While the translation is written, an interrupt
/// removes the temporary file.
FeatureInput convert_feature_table(SourceText* text, std::string* path);

#endif  // TABVET_DRIVER_FEATURE_INPUT_H_
