/*
 * Tests the environment module through its public calls. Each test starts from reset module state,
 * with trace lines captured into `delivered` by an output callback. It sets or unsets variables
 * before calling olgetenv, init_debug_flags and debug_trace_on. Ring slots and the flag list are
 * checked by reading environment_state() directly. SetUp and TearDown both reset, so no test sees
 * another's buffers or flags.
 */
#include "host/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "messages/messages.h"

namespace {

constexpr char kFlagsVariable[] = "TABVET_TEST_DEBUG";
constexpr char kValueVariable[] = "TABVET_TEST_VALUE";
// SetUp unsets this one, so every lookup of it takes the not-found path.
constexpr char kUnsetVariable[] = "TABVET_TEST_UNSET";

struct Delivered {
  std::uint32_t number;  // message number given with the text
  std::string text;      // the delivered line
};

// Global because capture is a plain function with no context of its own; its context argument is
// registered as 0.
std::vector<Delivered> delivered;  // lines the trace wrote during a test

// Building the std::string copies the delivered text.
void capture(std::uint32_t number, char* text, std::intptr_t) {
  delivered.push_back({number, text});
}

// Starts each test from fresh module state with delivery captured.
struct EnvironmentTest : testing::Test {
  void SetUp() override {
    // The lock is made first because reset_environment_state takes it.
    message_lock_init();
    set_output_callback(capture, 0);
    reset_environment_state();
    delivered.clear();
    unsetenv(kUnsetVariable);
  }

  void TearDown() override {
    // Resets before the lock is terminated, since the reset takes the lock.
    reset_environment_state();
    unsetenv(kFlagsVariable);
    unsetenv(kValueVariable);
    set_output_callback(nullptr, 0);
    message_lock_term();
  }

  // Reads the debug flags from value (null: variable unset).
  int init_flags(const char* value) {
    if (value == nullptr)
      unsetenv(kFlagsVariable);
    else
      setenv(kFlagsVariable, value, 1);
    return init_debug_flags(kFlagsVariable);
  }
};

TEST_F(EnvironmentTest, OlgetenvReturnsValueAndNullForUnsetOrEmpty) {
  setenv(kValueVariable, "C:\\Temp", 1);
  const char* value = olgetenv(kValueVariable);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "C:\\Temp");
  EXPECT_EQ(olgetenv(kUnsetVariable), nullptr);
  // An empty value makes read_into_slot fail, so next_slot stays where the first lookup left it.
  setenv(kValueVariable, "", 1);
  EXPECT_EQ(olgetenv(kValueVariable), nullptr);
  EXPECT_EQ(environment_state().next_slot, 1);  // only the found value used a slot
}

TEST_F(EnvironmentTest, OlgetenvValueSurvivesNineteenLookupsAndTheTwentyFirstReusesItsSlot) {
  std::vector<const char*> values;
  std::vector<std::string> expected;
  // Runs 21 lookups (0..20). Lookup i goes into slot i % 20, so lookup 20 frees lookup 0's buffer
  // and reuses slot 0, and next_slot ends at 21 % 20 = 1. values[0] then dangles and is never
  // read.
  for (int i = 0; i <= kEnvironmentRingSize; ++i) {
    expected.push_back("value " + std::to_string(i));
    setenv(kValueVariable, expected.back().c_str(), 1);
    values.push_back(olgetenv(kValueVariable));
    ASSERT_NE(values.back(), nullptr);
  }
  // Lookups 2 to 21 still hold their own values; the 21st took the 1st's slot.
  for (int i = 1; i <= kEnvironmentRingSize; ++i)
    EXPECT_EQ(values[i], expected[i]);
  EXPECT_EQ(environment_state().ring[0], values[kEnvironmentRingSize]);
  EXPECT_EQ(environment_state().ring[1], values[1]);
  EXPECT_EQ(environment_state().next_slot, 1);
}

struct FlagCase {
  const char* value;        // the flag variable, null for unset
  int result;               // init_debug_flags
  bool tempnam_trace;       // MTTempnam's trace switched on
  bool cfgfile_trace;       // olgetenv's trace switched on
};

// "all" shows only on the TEMPNAM query, which passes honour_all true. "TEMPNAMX" still turns
// debug_on on, but names compare whole, so neither flag matches. A value of only separators
// returns kDebugFlagsUnset.
constexpr FlagCase kFlagCases[] = {
    {"TEMPNAM", kDebugFlagsOk, true, false},
    {"all", kDebugFlagsOk, true, false},
    {"ALL", kDebugFlagsOk, true, false},
    {"CFGFILE", kDebugFlagsOk, false, true},
    {"tempnam", kDebugFlagsOk, true, false},
    {"x,TEMPNAM\tcfgfile", kDebugFlagsOk, true, true},
    {"  ,\t, ", kDebugFlagsUnset, false, false},
    {"", kDebugFlagsUnset, false, false},
    {nullptr, kDebugFlagsUnset, false, false},
    {"TEMPNAMX", kDebugFlagsOk, false, false},
};

TEST_F(EnvironmentTest, FlagsSwitchTheirTraces) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    // Needed inside the loop because each init adds to the same flag list and leaves debug_on and
    // debug_all set.
    reset_environment_state();
    EXPECT_EQ(init_flags(c.value), c.result);
    EXPECT_EQ(debug_trace_on(kDebugFlagTempnam, true), c.tempnam_trace);
    EXPECT_EQ(debug_trace_on(kDebugFlagCfgfile, false), c.cfgfile_trace);
    EXPECT_EQ(environment_state().debug_on, c.result == kDebugFlagsOk ? 1 : 0);
  }
}

TEST_F(EnvironmentTest, FlagNamesIgnoreCaseAndNoneIsOnBeforeInit) {
  EXPECT_FALSE(debug_trace_on("TEMPNAM", false));
  ASSERT_EQ(init_flags("Tempnam"), kDebugFlagsOk);
  EXPECT_TRUE(debug_trace_on("TEMPNAM", false));
  EXPECT_TRUE(debug_trace_on("tempnam", false));
  EXPECT_FALSE(debug_trace_on("TEMP", false));
  EXPECT_FALSE(debug_trace_on("all", false));  // "all" is a switch, not a listed name
}

TEST_F(EnvironmentTest, LaterDuplicateFlagsAreDropped) {
  // Four names are read. Dropping later case-insensitive duplicates keeps the first "x" and the
  // first "y", in their order.
  ASSERT_EQ(init_flags("x y X,y"), kDebugFlagsOk);
  List* flags = environment_state().flag_list;
  ASSERT_EQ(flags->count, 2);
  void* data = nullptr;
  ASSERT_EQ(list_get(flags, 0, &data), kListOk);
  EXPECT_STREQ(static_cast<char*>(data), "x");
  ASSERT_EQ(list_get(flags, 1, &data), kListOk);
  EXPECT_STREQ(static_cast<char*>(data), "y");
}

TEST_F(EnvironmentTest, CfgfileTracesLookupsOfUnsetVariablesOnly) {
  ASSERT_EQ(init_flags("CFGFILE"), kDebugFlagsOk);
  delivered.clear();
  setenv(kValueVariable, "set", 1);
  olgetenv(kValueVariable);
  EXPECT_TRUE(delivered.empty());
  olgetenv(kUnsetVariable);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].text, "CFGFILE, olgetenv (TABVET_TEST_UNSET)=(null)");
  EXPECT_EQ(delivered[0].number, kTraceLevel);
}

TEST_F(EnvironmentTest, CfgfileTraceShowsAtMost128CharactersOfTheName) {
  ASSERT_EQ(init_flags("cfgfile"), kDebugFlagsOk);
  delivered.clear();
  // 212 characters, so the %.*s in the trace line must cut it at 128.
  std::string name = "TABVET_TEST_" + std::string(200, 'N');
  olgetenv(name.c_str());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].text, "CFGFILE, olgetenv (" + name.substr(0, 128) + ")=(null)");
}

// olgetenv checks only whether CFGFILE is named and never consults debug_all, so "all" alone
// writes no trace.
TEST_F(EnvironmentTest, AllDoesNotTraceOlgetenv) {
  ASSERT_EQ(init_flags("all"), kDebugFlagsOk);
  delivered.clear();
  olgetenv(kUnsetVariable);
  EXPECT_TRUE(delivered.empty());
}

}  // namespace
