#include "host/environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"
#include "platform/environment.h"

namespace {

constexpr char kFlagSeparators[] = " \t,";
constexpr char kDebugFlagAll[] = "all";  // the switch of every trace but that of olgetenv
constexpr int kTraceNameLimit = 128;  // characters of a variable name shown in a trace
// "CFGFILE, olgetenv (" + name + ")=(null)" with room to spare.
constexpr std::size_t kTraceLineSize = kTraceNameLimit + 64;
constexpr char kNullText[] = "(null)";

EnvironmentState state = {};

// Flag names compare without regard to case in the user's locale.
int flag_matches(const void* element_data, const void* key) {
  return compare_nocase(static_cast<const char*>(element_data),
                        static_cast<const char*>(key)) == 0;
}

// Removing later duplicates: a positive result drops the later name.
int flag_duplicate(const void* earlier_data, const void* later_data, void*) {
  return compare_nocase(static_cast<const char*>(earlier_data),
                        static_cast<const char*>(later_data)) == 0 ? 1 : 0;
}

// Scoped hold on the process-wide lock.
struct LockHold {
  LockHold() { message_lock_enter(); }
  ~LockHold() { message_lock_leave(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
};

// Reads the variable into the current ring slot. True when a non-empty value
// was read there.
bool read_into_slot(const char* name) {
  std::uint32_t size = get_environment_variable(name, nullptr, 0);
  if (size == 0)
    return false;
  std::free(state.ring[state.next_slot]);
  state.ring[state.next_slot] = static_cast<char*>(std::malloc(size));
  char* buffer = state.ring[state.next_slot];
  if (buffer == nullptr)
    return false;
  std::uint32_t length = get_environment_variable(name, buffer, size);
  // A length that does not fit means the variable grew in between; the buffer
  // holds nothing usable then.
  return length != 0 && length < size;
}

// Returns 1 when name is in the flag list (compared without regard to case),
// 0 otherwise, also before any flag was read.
int is_debug_flag(const char* name) {
  LockHold hold;
  if (state.flag_list == nullptr || name == nullptr)
    return 0;
  std::int32_t position = 0;
  return list_find(state.flag_list, flag_matches, name, &position, nullptr) == kListOk ? 1 : 0;
}

}  // namespace

const char* olgetenv(const char* name) {
  LockHold hold;
  if (name == nullptr)
    return nullptr;
  // The context is the ring inside the module state; making it cannot fail.
  state.context_created = true;
  if (read_into_slot(name)) {
    const char* value = state.ring[state.next_slot];
    state.next_slot = (state.next_slot + 1) % kEnvironmentRingSize;
    return value;
  }
  if (state.debug_on == 1 && is_debug_flag(kDebugFlagCfgfile) == 1) {
    char line[kTraceLineSize];
    std::snprintf(line, sizeof(line), "%s, olgetenv (%.*s)=%s", kDebugFlagCfgfile,
                  kTraceNameLimit, name, kNullText);
    print_text(line, kTraceLevel);
  }
  return nullptr;
}

int init_debug_flags(const char* name) {
  LockHold hold;
  if (state.flag_list == nullptr) {
    state.flag_list = list_create();
    if (state.flag_list == nullptr)
      return kDebugFlagsNoList;
  }
  const char* value = olgetenv(name);
  if (value == nullptr)
    return kDebugFlagsUnset;
  // The ring slot may be reused by the next lookup, so split a copy.
  std::size_t length = std::strlen(value);
  char* names = static_cast<char*>(std::malloc(length + 1));
  if (names == nullptr)
    return kDebugFlagsNoMemory;
  std::memcpy(names, value, length + 1);
  if (names[std::strspn(names, kFlagSeparators)] == '\0') {
    std::free(names);
    return kDebugFlagsUnset;
  }
  state.debug_on = 1;
  char* at = names;
  while (*(at += std::strspn(at, kFlagSeparators)) != '\0') {
    std::size_t size = std::strcspn(at, kFlagSeparators);
    char* next = at + size;
    bool last = *next == '\0';
    *next = '\0';
    if (compare_nocase(at, kDebugFlagAll) == 0) {
      state.debug_all = 1;
    } else if (list_insert(state.flag_list, at, static_cast<std::int32_t>(size + 1), nullptr,
                           nullptr) != kListOk) {
      state.debug_on = 0;
      std::free(names);
      return kDebugFlagsNoList;
    }
    at = last ? next : next + 1;
  }
  std::free(names);
  // An empty list (only "all" was named) reports -6 here, which is harmless.
  list_remove_duplicates(state.flag_list, flag_duplicate, nullptr);
  return kDebugFlagsOk;
}

bool debug_trace_on(const char* flag, bool honour_all) {
  LockHold hold;
  if (state.debug_on != 1)
    return false;
  return (honour_all && state.debug_all == 1) || is_debug_flag(flag) == 1;
}

const EnvironmentState& environment_state() {
  return state;
}

void reset_environment_state() {
  LockHold hold;
  for (char*& buffer : state.ring)
    std::free(buffer);
  if (state.flag_list != nullptr)
    list_destroy(state.flag_list);
  state = EnvironmentState{};
}
