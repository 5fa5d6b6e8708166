#ifndef TABVET_HOST_TEMP_NAMES_H_
#define TABVET_HOST_TEMP_NAMES_H_

#include <cstdint>
#include <string>

// Temporary files for the translated feature tables. MTTempnam asks the system
// for a new temporary file, waits and retries while the system refuses, and
// then makes a name of its own from a letter and the tick count. The file
// exists, empty, when its name is returned.

constexpr int kTempPathSize = 520;  // bytes of a temporary path, NUL included

// The platform operations MTTempnam uses, replaceable so tests can make the
// system refuse and count the pauses without waiting.
struct TempNameOps {
  std::uint32_t (*get_temp_path)(std::uint32_t size, char* buffer);  // system temp directory
  std::uint32_t (*get_temp_file_name)(const char* dir, const char* prefix, std::uint32_t unique,
                                      char* path);                   // create a unique file
  bool (*directory_exists)(const char* path);                        // fallback's directory test
  const char* (*temp_directory_problem)(const char* dir);            // why dir cannot be used
  bool (*file_exists)(const char* path);                             // fallback's name test
  int (*create_new_file)(const char* path);                          // fallback's create
  std::uint32_t (*get_tick_count)();                                 // fallback's number
  void (*sleep_milliseconds)(std::uint32_t milliseconds);            // pause between requests
};

struct TempNameState {
  char result[kTempPathSize];  // path of the last call's file; overwritten by the next
  TempNameOps ops;             // platform operations in use
  std::string unusable_dir;    // the last call's temporary directory, when it could not be used
  const char* problem;         // why not, as temp_directory_problem says; null otherwise
};

/// Creates a new empty temporary file named from prefix (null counts as empty)
/// and returns its full path, valid until the next call; or null when there is
/// no temporary directory or every name is taken. A temporary directory that
/// does not exist or cannot take files is given up at once, without the
/// pauses and retries a refusal otherwise gets; the state then names it and
/// the reason (unusable_dir, problem). dir appears in the trace
/// only. Traces under the debug flag TEMPNAM (or "all").
const char* MTTempnam(const char* dir, const char* prefix);

/// Returns the module state, whose ops a test may replace.
TempNameState& temp_name_state();

/// Restores the platform operations and clears the result.
void reset_temp_name_state();

#endif  // TABVET_HOST_TEMP_NAMES_H_
