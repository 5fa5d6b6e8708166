/*
 * Checks the criterion line writers against an anonymous temporary file: condition_text's
 * spelling, write_line's indentation, and write_criteria's fixed order, rising level and nesting
 * limit. Each fixture test gets a freshly initialised Feature record and a tmpfile that the
 * PenOutput writes to, and lines_of reads the file back as lines. Criteria are set through the
 * set_*_criterion helpers before write_criteria runs. The starting level passed in stands for the
 * nesting a caller has already reached.
 */
#include "translator/criterion_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translator/test_support.h"

namespace {

// One feature record and an anonymous file to write its lines into.
struct CriteriaTest : testing::Test {
  // The record is initialised before any criterion is set, so each test starts with no present
  // criterion; a failed tmpfile ends the test here before its body runs.
  void SetUp() override {
    initialise_feature(&record);
    file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    out.file = file;
  }
  // Closing a tmpfile also removes it.
  void TearDown() override { std::fclose(file); }

  // Shorthand for an equality level criterion; the value appears as given after the operator, so
  // "5" gives "level .eq. 5".
  void add_level(const char* value) { set_text_criterion(&record, kCritLevel, kOpEq, value); }

  Feature record;
  std::FILE* file = nullptr;
  // Only file is set: origins stays null, so keeps_origins is false and no origin is worked out.
  PenOutput out;  // writes to file
};

// as_if only adds the "if (" ... ") then" wrapping; the value, quotes included, passes through
// unchanged.
TEST(CriterionText, ConditionText) {
  EXPECT_EQ("if (level .eq. 5) then", condition_text("level", kOpEq, "5", true));
  EXPECT_EQ("color .ni. 1-3", condition_text("color", kOpNi, "1-3", false));
  EXPECT_EQ("if (characters .eq. 'a') then", condition_text("characters", kOpEq, "'a'", true));
}

// Level 2 gives 8 blanks and level 37 gives 37 × 4 = 148. The leading line feed of the first text
// yields an empty line before "! roads", both at level 0.
TEST_F(CriteriaTest, WriteLineIndentsFourBlanksPerLevel) {
  EXPECT_EQ(kWriteOk, write_line(&out, 0, "\n! roads"));
  EXPECT_EQ(kWriteOk, write_line(&out, 2, "stop"));
  EXPECT_EQ(kWriteOk, write_line(&out, 37, "endif"));  // more blanks than one block holds
  EXPECT_EQ((std::vector<std::string>{"", "! roads", "        stop", std::string(148, ' ') + "endif"}),
            lines_of(file));
}

// With no present criterion, level is left as passed and nothing is written.
TEST_F(CriteriaTest, NoCriterionWritesNothing) {
  int level = 3;
  EXPECT_EQ(kWriteOk, write_criteria(&out, &record, &level));
  EXPECT_EQ(3, level);
  EXPECT_TRUE(lines_of(file).empty());
}

// Criteria are set as level, color, angle but written as angle, color, level, so the order comes
// from write_criteria. Three lines raise level from 0 to 3. The set {1,2,3,7} prints as 1-3,7.
TEST_F(CriteriaTest, CriteriaComeInFixedOrderWithRisingLevel) {
  add_level("5");
  IndexSet colors{};
  set_index_range(&colors, 1, 3);
  set_index_range(&colors, 7, 7);
  set_set_criterion(&record, kCritColor, kOpIn, colors);
  set_text_criterion(&record, kCritAngle, kOpGe, "45");
  int level = 0;
  ASSERT_EQ(kWriteOk, write_criteria(&out, &record, &level));
  EXPECT_EQ(3, level);
  EXPECT_EQ((std::vector<std::string>{"if (angle .ge. 45) then", "    if (color .in. 1-3,7) then",
                                      "        if (level .eq. 5) then"}),
            lines_of(file));
}

// The properties criterion gives two lines: masked bits set in values give ".eq.", masked bits
// clear give ".ne.". Booleans print as .true. and .false., and the weight set {0,1,2,31} prints as
// 0-2,31.
TEST_F(CriteriaTest, ValuesOfSetsBooleansAndProperties) {
  IndexSet weights{};
  set_index_range(&weights, 0, 2);
  set_index_range(&weights, 31, 31);
  set_set_criterion(&record, kCritWeight, kOpIn, weights);
  set_boolean_criterion(&record, kCritAreaFill, kOpEq, true);
  set_boolean_criterion(&record, kCritTagDisplay, kOpEq, false);
  IndexSet mask{};
  IndexSet values{};
  set_index_range(&mask, 1, 2);    // hole, locked
  set_index_range(&values, 1, 1);  // requires hole, excludes locked
  set_properties_criterion(&record, values, mask);
  int level = 0;
  ASSERT_EQ(kWriteOk, write_criteria(&out, &record, &level));
  EXPECT_EQ((std::vector<std::string>{
                "if (properties .eq. hole) then",
                "    if (properties .ne. locked) then",
                "        if (weight .in. 0-2,31) then",
                "            if (area_fill .eq. .true.) then",
                "                if (tag_display .eq. .false.) then",
            }),
            lines_of(file));
}

// An empty mask tests no property, so no line is written and level stays 0.
TEST_F(CriteriaTest, EmptyPropertiesMaskWritesNoLine) {
  set_properties_criterion(&record, IndexSet{}, IndexSet{});
  int level = 0;
  EXPECT_EQ(kWriteOk, write_criteria(&out, &record, &level));
  EXPECT_EQ(0, level);
}

// Setting every criterion in every form, with every property both masked and required, must give
// exactly 32 lines. The last line therefore sits at level 31, which is 124 blanks.
TEST_F(CriteriaTest, EveryCriterionGivesThirtyTwoLines) {
  for (int c = 0; c < kCriterionCount; ++c) {
    const Criterion criterion = static_cast<Criterion>(c);
    IndexSet one{};
    set_index_range(&one, 1, 1);
    set_text_criterion(&record, criterion, kOpEq, "1");
    set_set_criterion(&record, criterion, kOpEq, one);
    set_boolean_criterion(&record, criterion, kOpEq, true);
  }
  IndexSet all{};
  set_index_range(&all, 0, kPropertyCount - 1);
  set_properties_criterion(&record, all, all);
  int level = 0;
  ASSERT_EQ(kWriteOk, write_criteria(&out, &record, &level));
  const std::vector<std::string> lines = lines_of(file);
  ASSERT_EQ(32u, lines.size());
  EXPECT_EQ("if (angle .eq. 1) then", lines[0]);
  EXPECT_EQ(std::string(31 * kIndentWidth, ' ') + "if (level_name .eq. 1) then", lines[31]);
}

// Starting at 98, two criteria take the level to exactly 100, which is still allowed and prints
// nothing.
TEST_F(CriteriaTest, NestingLimitAllowsOneHundredLevels) {
  add_level("1");
  set_text_criterion(&record, kCritWidth, kOpEq, "2");
  int level = kMaxConditionDepth - 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(kWriteOk, write_criteria(&out, &record, &level));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(kMaxConditionDepth, level);
}

// Starting at 100, the level line is written at 100 and raises level to 101. That fails with 51
// before the width and lname lines are reached.
TEST_F(CriteriaTest, HundredAndFirstLineIsWrittenThenFails) {
  add_level("1");
  set_text_criterion(&record, kCritWidth, kOpEq, "2");
  set_text_criterion(&record, kCritLname, kOpEq, "'x'");
  int level = kMaxConditionDepth;
  testing::internal::CaptureStderr();
  EXPECT_EQ(kNestingTooDeep, write_criteria(&out, &record, &level));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("0de4804a"));
  EXPECT_EQ(kMaxConditionDepth + 1, level);
  // Only the line at level 100 is written; the loop stops before the rest.
  const std::vector<std::string> lines = lines_of(file);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::string(kMaxConditionDepth * kIndentWidth, ' ') + "if (level .eq. 1) then", lines[0]);
}

}  // namespace
