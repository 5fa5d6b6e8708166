#ifndef TABVET_DRIVER_FEATURE_INPUT_H_
#define TABVET_DRIVER_FEATURE_INPUT_H_

#include <string>

/// Looks at the first eight bytes of the file at *path. A feature table
/// ("MR_FETBL") is loaded and translated into a new temporary pen table, and
/// *path then names that file. Returns true when a temporary file was written
/// that the caller must delete after the compile; false otherwise (*path may
/// still have changed when the translation failed part-way: the partial file
/// is compiled and kept for inspection).
bool convert_feature_table(std::string* path);

#endif  // TABVET_DRIVER_FEATURE_INPUT_H_
