#include "host/temp_names.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "host/environment.h"
#include "messages/messages.h"
#include "platform/path.h"
#include "platform/tempfile.h"

namespace {

constexpr int kTempRetries = 10;    // system requests after the first refusal
constexpr std::uint32_t kDefaultSleepSeconds = 1;  // pause without MT_TEMPNAM_SLEEPSECS
constexpr char kSleepVariable[] = "MT_TEMPNAM_SLEEPSECS";
constexpr char kTempExtension[] = ".tmp";
constexpr char kCurrentDirectory[] = ".";
constexpr char kNullText[] = "(null)";
constexpr char kFirstLetter = 'a';  // the fallback tries the letters a to z
constexpr char kLastLetter = 'z';
constexpr std::uint32_t kMillisecondsPerSecond = 1000;
// Longest pause whose milliseconds still fit the sleep call.
constexpr std::uint32_t kLongestSleepSeconds = UINT32_MAX / kMillisecondsPerSecond;

// The four trace lines, written in this order after each call.
constexpr const char* kTraceFormats[] = {
    "%s, MTTempnam:",          // the flag name
    "\tdir:            %s",    // the directory argument
    "\tprefix:         %s",    // the prefix argument
    "\ttemporay name:  %s",    // the result
};

constexpr TempNameOps kPlatformOps = {
    get_temp_path, get_temp_file_name, directory_exists, temp_directory_problem, file_exists,
    create_new_file, get_tick_count, sleep_milliseconds,
};

TempNameState state = {{}, kPlatformOps, {}, nullptr};

// Scoped hold on the process-wide lock.
struct LockHold {
  LockHold() { message_lock_enter(); }
  ~LockHold() { message_lock_leave(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
};

// Copies path into the result buffer; null when it does not fit.
const char* set_result(const std::string& path) {
  if (path.size() + 1 > sizeof(state.result))
    return nullptr;
  std::memcpy(state.result, path.c_str(), path.size() + 1);
  return state.result;
}

// The system's temporary directory, or empty when there is none (or it does
// not fit a path buffer).
std::string system_temp_dir() {
  char buffer[kTempPathSize];
  std::uint32_t length = state.ops.get_temp_path(sizeof(buffer), buffer);
  if (length == 0 || length >= sizeof(buffer))
    return std::string();
  return std::string(buffer, length);
}

// Makes a name from the prefix, a letter and the tick count when the system
// will not give one. Returns the path of the file, or null when all 26 names
// are taken.
const char* fallback_name(const char* dir, const char* prefix) {
  std::string directory;
  if (dir != nullptr && state.ops.directory_exists(dir))
    directory = dir;
  else
    directory = system_temp_dir();
  if (directory.empty())
    directory = kCurrentDirectory;
  if (!is_path_separator(directory.back()))
    directory += kPathSeparator;

  std::uint32_t ticks = state.ops.get_tick_count();
  for (char letter = kFirstLetter; letter <= kLastLetter; ++letter) {
    char number[16];
    std::snprintf(number, sizeof(number), "%c%x", letter, static_cast<unsigned>(ticks));
    std::string path = directory + prefix + number + kTempExtension;
    if (path.size() + 1 > sizeof(state.result))
      return nullptr;  // every letter gives a name of the same length
    if (state.ops.file_exists(path.c_str()))
      continue;
    // An exclusive create: a file made by someone else since the test above
    // sends us on to the next letter instead of being emptied. Any other
    // failure still hands out the name, and the caller's open reports it.
    if (state.ops.create_new_file(path.c_str()) == kCreateFileExists)
      continue;
    return set_result(path);
  }
  return nullptr;
}

// Asks the system for a new file in dir; the result, or null when refused.
const char* system_name(const std::string& dir, const char* prefix) {
  char path[kTempPathSize];
  if (state.ops.get_temp_file_name(dir.c_str(), prefix, 0, path) == 0)
    return nullptr;
  return set_result(path);
}

void trace(const char* dir, const char* prefix, const char* result) {
  const char* arguments[] = {kDebugFlagTempnam, dir, prefix, result};  // ORDER kTraceFormats
  for (std::size_t i = 0; i < std::size(kTraceFormats); ++i) {
    const char* argument = arguments[i] != nullptr ? arguments[i] : kNullText;
    int length = std::snprintf(nullptr, 0, kTraceFormats[i], argument);
    if (length < 0)
      continue;
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), kTraceFormats[i], argument);
    line.pop_back();
    print_text(line.c_str(), kTraceLevel);
  }
}

// Returns the pause between system requests, in whole seconds, for the value
// of MT_TEMPNAM_SLEEPSECS: a decimal number truncated toward zero; null gives
// 1; text that is no number, or a negative one, gives 0.
std::uint32_t parse_sleep_seconds(const char* value) {
  if (value == nullptr)
    return kDefaultSleepSeconds;
  while (*value == ' ' || *value == '\t')
    ++value;
  if (*value == '+')
    ++value;
  double seconds = 0;
  // from_chars reads the decimal point as '.' whatever the locale.
  std::from_chars(value, value + std::strlen(value), seconds);
  if (!(seconds >= 1))  // negative, below one second, or not a number
    return 0;
  if (seconds >= kLongestSleepSeconds)
    return kLongestSleepSeconds;
  return static_cast<std::uint32_t>(seconds);
}

}  // namespace

const char* MTTempnam(const char* dir, const char* prefix) {
  LockHold hold;
  const char* name_prefix = prefix != nullptr ? prefix : "";
  const char* result = nullptr;
  std::string temp_dir = system_temp_dir();
  state.unusable_dir.clear();
  state.problem = temp_dir.empty() ? nullptr : state.ops.temp_directory_problem(temp_dir.c_str());
  if (state.problem != nullptr) {
    // Waiting cannot make a missing or read-only directory usable.
    state.unusable_dir = temp_dir;
  } else if (!temp_dir.empty()) {
    result = system_name(temp_dir, name_prefix);
    if (result == nullptr) {
      std::uint32_t seconds = parse_sleep_seconds(olgetenv(kSleepVariable));
      for (int retry = 0; retry < kTempRetries && result == nullptr; ++retry) {
        state.ops.sleep_milliseconds(seconds * kMillisecondsPerSecond);
        result = system_name(temp_dir, name_prefix);
      }
    }
    if (result == nullptr)
      result = fallback_name(temp_dir.c_str(), name_prefix);
  }
  if (debug_trace_on(kDebugFlagTempnam, true))
    trace(dir, prefix, result);
  return result;
}

TempNameState& temp_name_state() {
  return state;
}

void reset_temp_name_state() {
  state = TempNameState{{}, kPlatformOps, {}, nullptr};
}
