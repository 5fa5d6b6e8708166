/*
 * Tests MTTempnam with fake platform operations installed in its module state. The fakes record
 * what they are asked in the global fake: system requests, pauses, paths tested and created. They
 * refuse system requests a chosen number of times. Trace lines reach delivered through the message
 * output callback. Each test resets the environment and module state and installs fresh fakes.
 * Only the first test restores the real platform operations, apart from sleeping.
 */
#include "host/temp_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/environment.h"
#include "messages/messages.h"
#include "platform/tempfile.h"

namespace {

constexpr char kSleepVariable[] = "MT_TEMPNAM_SLEEPSECS";
constexpr char kFlagsVariable[] = "TABVET_TEST_DEBUG";
constexpr char kFakeTempDir[] = "/fake/temp/";
// The fallback writes this in hex after its letter, giving names such as "tvka1a2b.tmp".
constexpr std::uint32_t kFakeTicks = 0x1a2b;

// What the fake platform operations do and what they saw.
struct Fake {
  int refusals;                        // system requests to refuse before one succeeds
  int requests;                        // system requests made
  std::vector<std::uint32_t> sleeps;   // pauses asked for, in milliseconds
  std::vector<std::string> tested;     // paths the fallback tested
  std::vector<std::string> existing;   // paths that count as existing
  int create_result;                   // what creating a fallback file returns
  std::vector<std::string> created;    // paths the fallback created
};

Fake fake;

std::uint32_t fake_temp_path(std::uint32_t size, char* buffer) {
  std::snprintf(buffer, size, "%s", kFakeTempDir);
  // Returns 11, the length without the NUL. The directory already ends in '/', so the expected
  // fallback names have a single slash.
  return sizeof(kFakeTempDir) - 1;
}

// A zero length is how the platform reports no temporary directory.
std::uint32_t no_temp_path(std::uint32_t, char*) {
  return 0;
}

std::uint32_t fake_temp_file_name(const char* dir, const char* prefix, std::uint32_t,
                                  char* path) {
  ++fake.requests;
  // Post-decrement: with refusals at 1, the first request is refused and the second succeeds; 100
  // refuses every request in a call.
  if (fake.refusals-- > 0)
    return 0;
  // A nonzero return means the system made the file; its name is the directory, the prefix and
  // "BEEF.tmp".
  std::sprintf(path, "%s%sBEEF.tmp", dir, prefix);
  return 0xBEEF;
}

bool fake_exists(const char* path) {
  fake.tested.push_back(path);
  for (const std::string& name : fake.existing) {
    if (name == path)
      return true;
  }
  return false;
}

// Reports the given directory as missing, so the fallback takes the system temporary directory.
bool no_directory(const char*) {
  return false;
}

int fake_create(const char* path) {
  fake.created.push_back(path);
  return fake.create_result;
}

std::uint32_t fake_ticks() {
  return kFakeTicks;
}

void fake_sleep(std::uint32_t milliseconds) {
  fake.sleeps.push_back(milliseconds);
}

std::vector<std::string> delivered;  // trace lines

// Matches the output callback; the level and the context value are ignored.
void capture(std::uint32_t, char* text, std::intptr_t) {
  delivered.push_back(text);
}

// Every test starts with fakes that refuse nothing; a test that wants the
// real system puts the platform operations back.
const char* usable_directory(const char*) { return nullptr; }
// Any non-null text counts as a problem; MTTempnam records it and gives up at once.
const char* missing_directory(const char*) { return "does not exist"; }

struct TempNamesTest : testing::Test {
  void SetUp() override {
    message_lock_init();
    set_output_callback(capture, 0);
    delivered.clear();
    reset_environment_state();
    reset_temp_name_state();
    fake = Fake{0, 0, {}, {}, {}, kCreateFileOk, {}};
    // The order follows TempNameOps: temp path, file name, directory test, directory problem, file
    // test, create, ticks, sleep.
    temp_name_state().ops = {fake_temp_path, fake_temp_file_name, no_directory, usable_directory,
                             fake_exists,    fake_create,         fake_ticks,   fake_sleep};
    // Unset, so the pause defaults to one second.
    unsetenv(kSleepVariable);
  }

  void TearDown() override {
    reset_temp_name_state();
    reset_environment_state();
    unsetenv(kSleepVariable);
    unsetenv(kFlagsVariable);
    set_output_callback(nullptr, 0);
    message_lock_term();
  }

  static std::string result_of(const char* dir, const char* prefix) {
    const char* result = MTTempnam(dir, prefix);
    // "(none)" stands for a null result, so expectations can compare strings.
    return result != nullptr ? result : "(none)";
  }
};

TEST_F(TempNamesTest, SystemNameComesFirstWithoutSleeping) {
  char pattern[] = "/tmp/temp_names_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The expectations below rely on the system temporary path following TMPDIR.
  setenv("TMPDIR", pattern, 1);
  reset_temp_name_state();
  // Only sleeping is faked here; a refusal would be recorded instead of waiting.
  temp_name_state().ops.sleep_milliseconds = fake_sleep;
  std::string result = result_of(nullptr, "tvk");
  unsetenv("TMPDIR");
  std::string prefix = std::string(pattern) + "/tvk";
  EXPECT_EQ(result.compare(0, prefix.size(), prefix), 0) << result;
  EXPECT_EQ(result.substr(result.size() - 4), ".tmp");
  EXPECT_TRUE(file_exists(result.c_str()));
  EXPECT_TRUE(fake.sleeps.empty());
  unlink(result.c_str());
  rmdir(pattern);
}

struct RetryCase {
  const char* sleep_value;    // MT_TEMPNAM_SLEEPSECS, null for unset
  int refusals;               // system requests refused
  std::uint32_t pause;        // expected milliseconds per pause
  std::size_t pauses;         // expected number of pauses
  const char* result;         // expected name
};

// The pause is the truncated value times 1000. "0.5" gives pauses of 0 but still ten of them.
// Eleven or more refusals use up the first request and all ten retries, so the fallback name with
// letter a follows.
constexpr RetryCase kRetryCases[] = {
    {nullptr, 1, 1000, 1, "/fake/temp/tvkBEEF.tmp"},
    {"2.9", 3, 2000, 3, "/fake/temp/tvkBEEF.tmp"},
    {"0.5", 10, 0, 10, "/fake/temp/tvkBEEF.tmp"},
    {"", 11, 1000, 10, "/fake/temp/tvka1a2b.tmp"},  // empty counts as unset
    {"3", 100, 3000, 10, "/fake/temp/tvka1a2b.tmp"},
};

TEST_F(TempNamesTest, RetriesTenTimesWithThePauseThenFallsBack) {
  for (const RetryCase& c : kRetryCases) {
    SCOPED_TRACE(c.sleep_value != nullptr ? c.sleep_value : "(unset)");
    if (c.sleep_value != nullptr)
      setenv(kSleepVariable, c.sleep_value, 1);
    else
      unsetenv(kSleepVariable);
    fake.refusals = c.refusals;
    fake.requests = 0;
    fake.sleeps.clear();
    EXPECT_EQ(result_of(nullptr, "tvk"), c.result);
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>(c.pauses, c.pause));
    // One request precedes the first pause, and each pause is followed by one more request.
    EXPECT_EQ(fake.requests, static_cast<int>(c.pauses) + 1);
  }
}

TEST_F(TempNamesTest, FallbackTriesLettersWithTheTickCount) {
  fake.refusals = 100;
  // Letters a and b count as taken, so the name with c is tested, created and returned.
  fake.existing = {"/fake/temp/tvka1a2b.tmp", "/fake/temp/tvkb1a2b.tmp"};
  EXPECT_EQ(result_of(nullptr, "tvk"), "/fake/temp/tvkc1a2b.tmp");
  EXPECT_EQ(fake.tested, (std::vector<std::string>{"/fake/temp/tvka1a2b.tmp",
                                                   "/fake/temp/tvkb1a2b.tmp",
                                                   "/fake/temp/tvkc1a2b.tmp"}));
  EXPECT_EQ(fake.created, std::vector<std::string>{"/fake/temp/tvkc1a2b.tmp"});
}

TEST_F(TempNamesTest, FallbackReturnsThePathEvenWhenCreatingFails) {
  fake.refusals = 100;
  fake.create_result = kCreateFileFailed;
  // A null prefix acts as empty. A create that fails for another reason still returns the name.
  EXPECT_EQ(result_of(nullptr, nullptr), "/fake/temp/a1a2b.tmp");
}

TEST_F(TempNamesTest, FallbackSkipsANameTakenBetweenTestAndCreate) {
  fake.refusals = 100;
  // Create reports an existing file every time, so all 26 letters are tried and no name is
  // returned.
  fake.create_result = kCreateFileExists;
  EXPECT_EQ(result_of(nullptr, "tvk"), "(none)");
  EXPECT_EQ(fake.created.size(), 26u);
  EXPECT_EQ(fake.created.back(), "/fake/temp/tvkz1a2b.tmp");
}

TEST_F(TempNamesTest, NoNameWhenAllLettersAreTakenOrThereIsNoTempDirectory) {
  fake.refusals = 100;
  for (char letter = 'a'; letter <= 'z'; ++letter)
    fake.existing.push_back(std::string("/fake/temp/tvk") + letter + "1a2b.tmp");
  EXPECT_EQ(result_of(nullptr, "tvk"), "(none)");
  EXPECT_TRUE(fake.created.empty());

  // Without a temporary directory, MTTempnam makes no system request and no fallback name.
  temp_name_state().ops.get_temp_path = no_temp_path;
  fake.requests = 0;
  EXPECT_EQ(result_of(nullptr, "tvk"), "(none)");
  EXPECT_EQ(fake.requests, 0);
}

TEST_F(TempNamesTest, AnUnusableTempDirectoryIsGivenUpAtOnce) {
  // Without the check this refusal would cost ten pauses and a fallback name.
  fake.refusals = 100;
  temp_name_state().ops.temp_directory_problem = missing_directory;
  EXPECT_EQ(result_of(nullptr, "tvk"), "(none)");
  // The problem is found before any request, so there are no pauses and no fallback file.
  EXPECT_EQ(fake.requests, 0);
  EXPECT_TRUE(fake.sleeps.empty());
  EXPECT_TRUE(fake.created.empty());
  EXPECT_EQ(temp_name_state().unusable_dir, "/fake/temp/");
  EXPECT_STREQ(temp_name_state().problem, "does not exist");
  // A usable one clears what the last call said.
  temp_name_state().ops.temp_directory_problem = usable_directory;
  fake.refusals = 0;
  EXPECT_EQ(result_of(nullptr, "tvk"), "/fake/temp/tvkBEEF.tmp");
  EXPECT_EQ(temp_name_state().problem, nullptr);
}

TEST_F(TempNamesTest, TraceWritesFourLinesUnderTempnamOrAll) {
  // The flag name is matched in lowercase and through "all"; the first trace line shows it as
  // TEMPNAM.
  for (const char* flags : {"tempnam", "all"}) {
    SCOPED_TRACE(flags);
    reset_environment_state();
    setenv(kFlagsVariable, flags, 1);
    ASSERT_EQ(init_debug_flags(kFlagsVariable), kDebugFlagsOk);
    delivered.clear();
    MTTempnam(nullptr, "tvk");
    EXPECT_EQ(delivered, (std::vector<std::string>{"TEMPNAM, MTTempnam:",
                                                  "\tdir:            (null)",
                                                  "\tprefix:         tvk",
                                                  "\ttemporay name:  /fake/temp/tvkBEEF.tmp"}));
  }
  // The flags set for "all" are still in force. A missing temporary directory gives a null result
  // that is still traced.
  temp_name_state().ops.get_temp_path = no_temp_path;
  delivered.clear();
  // The trace shows the caller's arguments: the null prefix prints as (null), although the name
  // was built with an empty prefix.
  MTTempnam("given", nullptr);
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_EQ(delivered[1], "\tdir:            given");
  EXPECT_EQ(delivered[2], "\tprefix:         (null)");
  EXPECT_EQ(delivered[3], "\ttemporay name:  (null)");
}

TEST_F(TempNamesTest, NoTraceWithoutTheFlag) {
  // Another flag alone turns the trace off.
  setenv(kFlagsVariable, "CFGFILE", 1);
  ASSERT_EQ(init_debug_flags(kFlagsVariable), kDebugFlagsOk);
  delivered.clear();
  MTTempnam(nullptr, "tvk");
  EXPECT_TRUE(delivered.empty());
}

struct SleepCase {
  const char* value;        // MT_TEMPNAM_SLEEPSECS, null for unset
  std::uint32_t seconds;    // the pause
};

// Leading blanks and one '+' are skipped, and reading stops at "seconds". "1e10" is capped at
// 4294967 seconds (UINT32_MAX / 1000), whose 4294967000 ms still fits 32 bits.
constexpr SleepCase kSleepCases[] = {
    {nullptr, 1}, {"2.9", 2}, {"0.5", 0}, {"3", 3},        {" 4", 4},
    {"+5", 5},    {"abc", 0}, {"-2", 0},  {"7 seconds", 7}, {"1e10", 4294967},
};

TEST_F(TempNamesTest, SleepSecondsAreTruncatedDecimalNumbers) {
  for (const SleepCase& c : kSleepCases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr)
      setenv(kSleepVariable, c.value, 1);
    else
      unsetenv(kSleepVariable);
    // A single refusal makes exactly one pause, of the parsed length.
    fake.refusals = 1;
    fake.sleeps.clear();
    EXPECT_EQ(result_of(nullptr, "tvk"), "/fake/temp/tvkBEEF.tmp");
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{c.seconds * 1000});
  }
}

}  // namespace
