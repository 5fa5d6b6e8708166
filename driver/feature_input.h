#ifndef TABVET_DRIVER_FEATURE_INPUT_H_
#define TABVET_DRIVER_FEATURE_INPUT_H_

#include <string>

// What convert_feature_table made of the input.
enum class FeatureInput {
  kAsIs,        // not a feature table, or one that did not load: *path is unchanged
  kTranslated,  // *path names a complete temporary pen table, to delete after the compile
  kPartial,     // the translation stopped part-way: *path names the partial pen table,
                // which is compiled for its messages and kept for inspection
};

/// Looks at the first eight bytes of the file at *path. A feature table
/// ("MR_FETBL") is loaded and translated into a new temporary pen table, and
/// *path then names that file. Prints its own failures. While the translation
/// is written, an interrupt removes the temporary file.
FeatureInput convert_feature_table(std::string* path);

#endif  // TABVET_DRIVER_FEATURE_INPUT_H_
