#ifndef TABVET_CHECK_CHECK_H_
#define TABVET_CHECK_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/diagnostic.h"
#include "check/warnings.h"

// Checking one table held in memory: a pen table or a feature table, told
// apart by content. The same compiler core as tabvet's runs on the bytes;
// nothing is opened, written or printed, and every message comes back as a
// Diagnostic with the place it names. A feature table's own messages name its
// lines; an error in the pen table it is translated into is reported at the
// feature-table line that produced the offending line, naming the feature.

struct CodePage;

struct CheckOptions {
  double su_per_mu = 10.0;              // working units: sub-units per master unit
  double pu_per_su = 10.0;              // positional units per sub-unit
  const CodePage* code_page = nullptr;  // how table bytes become UTF-8 text; null: 1252
  WarningSwitches warnings{};           // the warnings that are on, and -Werror
};

struct CheckResult {
  bool feature_table = false;             // the input was read as a feature table
  bool compiled_file = false;             // the input is a compiled file: nothing was checked
  std::int32_t error_class = 0;           // 0 free of errors, else the compile's class 1..5
  std::vector<Diagnostic> diagnostics;    // in the order tabvet reports them
};

/// Checks bytes[0..size) under the display name name into *result; returns
/// true when the table has no error (warnings allowed). May be called any
/// number of times in one process, one call at a time.
bool check_table(const std::string& name, const unsigned char* bytes, std::size_t size,
                 const CheckOptions& options, CheckResult* result);

#endif  // TABVET_CHECK_CHECK_H_
