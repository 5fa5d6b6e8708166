#ifndef TABVET_CHECK_WARNINGS_H_
#define TABVET_CHECK_WARNINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostic.h"

// Warnings: tables that compile cleanly but cannot do what their writer
// meant. Each warning has a name (its code in the record, "-Wname" in the
// text form); the switches say which are on and whether they count as
// errors.

// Which warnings are on: one bit per warning, by its place in the table of
// warnings; and -Werror.
struct WarningSwitches {
  std::uint64_t enabled = 0;
  bool as_errors = false;
};

/// Applies one command-line word ("-Wall", "-Wname", "-Wno-name", "-Werror",
/// or "-W" followed by the name as next word handled by the caller) to
/// *switches. Returns false with *problem set for an unknown name.
bool apply_warning_switch(std::string_view word, WarningSwitches* switches, std::string* problem);

/// The switch words that give switches back ("-Wname" for each warning on,
/// then "-Werror"), as the workers are started with.
std::vector<std::string> warning_switch_words(const WarningSwitches& switches);

/// Appends the warnings that are on and found in the source bytes of the
/// table checked under name (feature_table: it was read as one) to
/// *diagnostics, each with its place.
void add_source_warnings(const std::string& name, std::string_view source, bool feature_table,
                         const WarningSwitches& switches, std::vector<Diagnostic>* diagnostics);

#endif  // TABVET_CHECK_WARNINGS_H_
