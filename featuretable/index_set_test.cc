/*
 * Tests the index set services: parse_index_list against a table of accepted and rejected lists,
 * its clearing of only the first width bits, the message on a reversed range and the silence on
 * other failures, the runs written by format_index_list and their round trip through the parser,
 * and the small range, count and copy services. Sets are built through set_index_range and read
 * back through index_set_has.
 */
#include "featuretable/index_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWide = 256;

// Each number goes in as the one-bit range n..n; numbers outside 0..255 are dropped by the
// clipping in set_index_range.
IndexSet set_of(const std::vector<int>& numbers) {
  IndexSet set{};
  for (int n : numbers) set_index_range(&set, n, n);
  return set;
}

// Members come out in ascending order, so sets can be compared as vectors.
std::vector<int> members(const IndexSet& set, int width) {
  std::vector<int> found;
  for (int n = 0; n < width; ++n) {
    if (index_set_has(set, n)) found.push_back(n);
  }
  return found;
}

struct ParseCase {
  const char* text;            // list to parse
  int width;                   // width of the set
  int result;                  // expected result
  std::vector<int> expected;   // expected members when the result is 0
};

TEST(IndexSet, ParseIndexListCases) {
  const ParseCase cases[] = {
      {"1,3,5-9", kWide, kIndexOk, {1, 3, 5, 6, 7, 8, 9}},
      {"0", kWide, kIndexOk, {0}},
      {"255", kWide, kIndexOk, {255}},
      {"1 2", kWide, kIndexOk, {12}},          // blanks between digits are skipped
      {"1, x2", kWide, kIndexOk, {1, 2}},      // junk after a comma is skipped
      {" 2 - 4 ,\t7\n", 32, kIndexOk, {2, 3, 4, 7}},
      {"3-3", 8, kIndexOk, {3}},
      {"0-36", 37, kIndexOk, {}},              // checked by count below
      {"256", kWide, kIndexBad, {}},
      {"8", 8, kIndexBad, {}},
      {"2-8", 8, kIndexBad, {}},               // range end outside the width
      {"", kWide, kIndexBad, {}},
      {",", kWide, kIndexBad, {}},
      {"1,", kWide, kIndexBad, {}},
      {"-3", kWide, kIndexBad, {}},
      {"1-", kWide, kIndexBad, {}},
      {"1,,2", kWide, kIndexBad, {}},
      {"1-2-3", kWide, kIndexBad, {}},
      {"x1", kWide, kIndexBad, {}},
      {"1x", kWide, kIndexBad, {}},
      {"99999999999999999999", kWide, kIndexBad, {}},  // saturates, stays outside
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    IndexSet set{};
    ASSERT_EQ(c.result, parse_index_list(c.text, &set, c.width));
    // An empty expected list skips the member check; "0-36" is counted after the loop instead.
    if (c.result == kIndexOk && !c.expected.empty()) {
      EXPECT_EQ(c.expected, members(set, kWide));
    }
  }
  IndexSet all{};
  ASSERT_EQ(kIndexOk, parse_index_list("0-36", &all, 37));
  EXPECT_EQ(37, count_index_set(all, kWide));
}

TEST(IndexSet, ParseClearsOnlyTheWidthFirst) {
  IndexSet set = set_of({2, 7, 9});
  // Width 8 clears bits 0..7, so 2 and 7 go and 1 is set, while 9 lies above the width and stays:
  // {1, 9}.
  ASSERT_EQ(kIndexOk, parse_index_list("1", &set, 8));
  EXPECT_EQ((std::vector<int>{1, 9}), members(set, kWide));
}

TEST(IndexSet, ReversedRangePrintsMessageAndFails) {
  for (const char* text : {"5-3", "1,5-3", "5-3,7"}) {
    SCOPED_TRACE(text);
    IndexSet set{};
    // With no sink set, report_feature_message prints through the message services, and the test
    // expects that output on stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kIndexReversedRange, parse_index_list(text, &set, kWide));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.find("0de48042")) << printed;
  }
}

TEST(IndexSet, MalformedListPrintsNothing) {
  IndexSet set{};
  testing::internal::CaptureStderr();
  // A malformed list returns kIndexBad without a message, because the caller reports the bad
  // value.
  EXPECT_EQ(kIndexBad, parse_index_list("1-", &set, kWide));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(IndexSet, FormatIndexListWritesRuns) {
  struct FormatCase {
    std::vector<int> numbers;
    int width;
    const char* text;
  };
  const FormatCase cases[] = {
      {{}, kWide, ""},
      {{0}, kWide, "0"},
      {{0, 1}, kWide, "0-1"},
      {{255}, kWide, "255"},
      {{1, 3, 4, 5, 9}, kWide, "1,3-5,9"},
      {{0, 1, 2, 31}, 32, "0-2,31"},
      {{5, 6, 7, 8}, 8, "5-7"},  // bits beyond the width are not written
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, format_index_list(set_of(c.numbers), c.width));
  }
}

TEST(IndexSet, FormatOfEveryOtherBitRoundTrips) {
  IndexSet set{};
  // The even numbers 0..254 form no runs, so the text is 128 single numbers for the parser to read
  // back.
  for (int n = 0; n < kWide; n += 2) set_index_range(&set, n, n);
  const std::string text = format_index_list(set, kWide);
  IndexSet back{};
  ASSERT_EQ(kIndexOk, parse_index_list(text.c_str(), &back, kWide));
  EXPECT_EQ(members(set, kWide), members(back, kWide));
}

TEST(IndexSet, SmallServices) {
  IndexSet set{};
  EXPECT_EQ(3, set_index_range(&set, 4, 6));
  // A reversed range returns 0 and sets nothing, so 4..6 stays the whole set: three bits in all,
  // and only bit 4 below 5.
  EXPECT_EQ(0, set_index_range(&set, 6, 4));
  EXPECT_EQ(3, count_index_set(set, kWide));
  EXPECT_EQ(1, count_index_set(set, 5));

  IndexSet to = set_of({0, 200});
  // Width 8 copies bits 0..7, so 0 is cleared and 1 is set; 100 is not copied, and 200 in to is
  // kept.
  copy_index_set(set_of({1, 100}), &to, 8);
  EXPECT_EQ((std::vector<int>{1, 200}), members(to, kWide));
}

}  // namespace
