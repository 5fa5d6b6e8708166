#ifndef TABVET_HOST_ENVIRONMENT_H_
#define TABVET_HOST_ENVIRONMENT_H_

#include "messages/list.h"

// Environment lookup and the debug flags. olgetenv reads a variable into a ring
// of buffers so a value survives the next lookups by other callers; the debug
// flags are names read once from a variable ("MAREN_DEBUG") that switch on
// trace lines. Both run under the process-wide message lock.

constexpr int kEnvironmentRingSize = 20;  // lookups a returned value survives

// Results of init_debug_flags.
constexpr int kDebugFlagsOk = 0;
constexpr int kDebugFlagsUnset = 1;     // variable unset, empty, or holding no name
constexpr int kDebugFlagsNoMemory = 2;  // the value could not be copied
constexpr int kDebugFlagsNoList = 3;    // the flag list could not be created or extended

// Flag names the host services trace under.
constexpr char kDebugFlagTempnam[] = "TEMPNAM";  // names from MTTempnam
constexpr char kDebugFlagCfgfile[] = "CFGFILE";  // lookups of unset variables

// The message level of trace lines.
constexpr unsigned kTraceLevel = 5;

struct EnvironmentState {
  bool context_created;                   // the ring exists (first olgetenv call made it)
  char* ring[kEnvironmentRingSize];       // value buffers, null until a slot is first used
  int next_slot;                          // ring slot the next found value goes into, 0 .. 19
  int debug_on;                           // 1 once init_debug_flags found a name
  int debug_all;                          // 1 when the name "all" was among them
  List* flag_list;                        // flag names (NUL included), created on first init
};

/// Returns the value of the environment variable name, or null when it is unset
/// or empty (or memory is short). The value stays valid until 20 further
/// successful lookups. Traces unset variables when the flag CFGFILE is on.
const char* olgetenv(const char* name);

/// Reads debug flag names from the variable name, split at spaces, tabs and
/// commas; "all" sets the all-traces switch, other names join the flag list
/// (later duplicates, by case-insensitive comparison, dropped). Returns
/// kDebugFlagsOk, or kDebugFlagsUnset, kDebugFlagsNoMemory or kDebugFlagsNoList.
int init_debug_flags(const char* name);

/// Returns true when trace lines of flag are to be written: debug output is on
/// and flag was named, or honour_all is set and "all" was named.
bool debug_trace_on(const char* flag, bool honour_all);

/// Returns the module state, for tests to look at.
const EnvironmentState& environment_state();

/// Releases the ring buffers and the flag list and returns to the start state:
/// no context, debug output off. For shut-down and tests.
void reset_environment_state();

#endif  // TABVET_HOST_ENVIRONMENT_H_
