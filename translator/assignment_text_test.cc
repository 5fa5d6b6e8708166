/*
 * Tests write_assignments and first_assignment_text on a three-level feature tree. Each test sets
 * assignments, inherit switches, environment settings or priorities on the features, then compares
 * the result with fixed expected text. For write_assignments, that is the lines written for one
 * feature through a PenOutput bound to a temporary file. The tests cover the fixed line order and
 * value formats, when the priority line appears, and the inherit rule with the parts it does not
 * touch.
 */
#include "translator/assignment_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translator/test_support.h"

namespace {

// A small tree (grandparent > parent > child) and a file for the lines.
struct AssignmentTest : testing::Test {
  // The chain top > middle > child built here is what the inherit tests walk up; top is the only
  // top-level feature.
  void SetUp() override {
    ASSERT_EQ(kFtOk, create_feature_table(&table));
    create_feature(table, &top);
    create_feature(table, &middle);
    create_feature(table, &child);
    append_top_level_feature(table, top);
    append_child_feature(table, top, middle);
    append_child_feature(table, middle, child);
  }
  void TearDown() override { free_feature_table(table); }

  // The lines write_assignments writes for the feature, in a file of their own.
  std::vector<std::string> written(const Feature* feature, bool priorities_differ) {
    // A failed tmpfile gives an empty line list, so the comparison fails instead of writing
    // through a null file.
    std::FILE* file = std::tmpfile();
    EXPECT_NE(nullptr, file);
    if (file == nullptr) return {};
    PenOutput out;
    out.file = file;
    // Level 1 is the indent that shows as four leading blanks in every expected line; zero is the
    // only status write_assignments returns.
    EXPECT_EQ(0, write_assignments(&out, feature, 1, priorities_differ));
    std::vector<std::string> lines = lines_of(file);
    std::fclose(file);
    return lines;
  }

  FeatureTable* table = nullptr;
  Feature* top = nullptr;
  Feature* middle = nullptr;
  Feature* child = nullptr;
};

TEST_F(AssignmentTest, PlottedFeatureWithoutAssignments) {
  child->priority = 4;
  // With priorities_differ the priority line follows ignore_element even when the feature has no
  // items.
  EXPECT_EQ((std::vector<std::string>{"    ignore_element = .false.", "    priority = 4"}), written(child, true));
}

TEST_F(AssignmentTest, NoPriorityLineWhenPrioritiesAgree) {
  child->priority = 4;
  EXPECT_EQ((std::vector<std::string>{"    ignore_element = .false."}), written(child, false));
}

TEST_F(AssignmentTest, LinesFollowTheirFixedOrderAndFormats) {
  set_integer_assignment(child, kAsgWeight, 6);
  set_real_assignment(child, kAsgScale, 2);
  set_real_assignment(child, kAsgClsScale, 1.234567);
  set_text_assignment(child, kAsgColor, "3");
  set_switch_assignment(child, kAsgAreaFill, true);
  set_switch_assignment(child, kAsgTranslucentFill, false);
  set_integer_assignment(child, kAsgAperture, 12);
  set_text_assignment(child, kAsgFontName, "'arial'");
  store_envr_setting(child, "A", "1");
  store_envr_setting(child, "B", "2");
  // The expected order is kAssignmentLines, not the order the values were set: settings sit
  // between translucent_fill and aperture, and %.5lf turns 2 into 2.00000 and 1.234567 into
  // 1.23457.
  EXPECT_EQ((std::vector<std::string>{
                "    ignore_element = .false.",
                "    area_fill = .true.",
                "    color = 3",
                "    translucent_fill = .false.",
                "    envr_variable = A",
                "    envr_value = 1",
                "    envr_variable = B",
                "    envr_value = 2",
                "    aperture = 12",
                "    scale = 2.00000",
                "    weight = 6",
                "    font_name = 'arial'",
                "    cls_scale = 1.23457",
            }),
            written(child, false));
}

TEST_F(AssignmentTest, InheritReadsTheNearestAncestorThatDoesNotInherit) {
  set_text_assignment(top, kAsgColor, "1");
  set_text_assignment(middle, kAsgColor, "2");
  set_text_assignment(child, kAsgColor, "3");
  // The child now inherits, so its own color 3 is skipped and middle, which does not inherit,
  // supplies 2.
  set_switch_assignment(child, kAsgInherit, true);
  const std::vector<std::string> from_middle = {"    ignore_element = .false.", "    color = 2"};
  EXPECT_EQ(from_middle, written(child, false));

  set_switch_assignment(middle, kAsgInherit, true);
  const std::vector<std::string> from_top = {"    ignore_element = .false.", "    color = 1"};
  EXPECT_EQ(from_top, written(child, false));

  // The top-level feature is used even when it inherits too, for its
  // descendants and for itself.
  set_switch_assignment(top, kAsgInherit, true);
  EXPECT_EQ(from_top, written(child, false));
  EXPECT_EQ(from_top, written(top, false));
}

TEST_F(AssignmentTest, InheritIgnoresTheFeaturesOwnValue) {
  set_text_assignment(child, kAsgColor, "3");
  set_switch_assignment(child, kAsgInherit, true);
  set_text_assignment(middle, kAsgStyle, "2");
  store_envr_setting(child, "A", "1");  // settings are always the feature's own
  child->priority = 5;                  // and so is the priority
  // Priority and settings stay the child's own, while style comes from middle; the child's color 3
  // is dropped because middle has no color.
  EXPECT_EQ((std::vector<std::string>{"    ignore_element = .false.", "    priority = 5",
                                      "    envr_variable = A", "    envr_value = 1", "    style = 2"}),
            written(child, true));
}

TEST_F(AssignmentTest, FirstAssignmentText) {
  std::string name;
  std::string value;
  set_integer_assignment(child, kAsgWeight, 6);
  set_text_assignment(child, kAsgColor, "3");
  // Color comes before weight in kFirstAssignmentOrder, so color is reported although both are
  // present.
  ASSERT_EQ(kFtOk, first_assignment_text(child, &name, &value));
  EXPECT_EQ("color", name);
  EXPECT_EQ("3", value);

  set_integer_assignment(middle, kAsgAperture, 5);
  middle->priority = -2;
  // Aperture is not in kFirstAssignmentOrder, so it is never chosen and the lookup ends at the
  // priority.
  ASSERT_EQ(kFtOk, first_assignment_text(middle, &name, &value));
  EXPECT_EQ("priority", name);
  EXPECT_EQ("-2", value);

  // Top has no assignments, and with priority_stated cleared nothing is left to report.
  top->priority_stated = 0;
  EXPECT_EQ(kFtBad, first_assignment_text(top, &name, &value));
}

}  // namespace
