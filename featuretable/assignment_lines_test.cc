/*
 * Tests parse_assignment_line. The fixture gives each test a fresh feature, serves look-ahead text
 * through a LineSource, and turns any stored assignment back into text so results can be compared
 * as strings. One table-driven test covers single lines that need no look-ahead: switches, ranged
 * integers, reals, kind-checked texts, patterns, and name or '=' failures. Focused tests cover
 * ignore, priority, over-long values and a repeated assignment. The rest cover envr_variable
 * lines, which read ahead and so need a LineSource. Every test checks both the returned code and
 * the messages joined by "; ".
 */
#include "featuretable/assignment_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "featuretable/criterion_lines.h"
#include "featuretable/feature_model.h"
#include "featuretable/line_reader.h"
#include "featuretable/parser_test_messages.h"

namespace {

using parser_test::ParserTest;

struct AssignmentLineTest : ParserTest {
  // The base setup runs before the feature is initialised, so every test starts from an empty
  // feature.
  void SetUp() override {
    ParserTest::SetUp();
    initialise_feature(&feature);
  }

  // A text to read the following lines from, from its start.
  LineSource* file_with(const char* text) {
    // following owns the text and source points into its buffer, so following must not change
    // while source is still being read; calling file_with again replaces both.
    following = text;
    source = LineSource{following.data(), following.size(), 0};
    return &source;
  }

  // The assignment's value as text, "-" when it is not present.
  std::string stored(Assignment index) {
    // Each assignment form is read with its own reader. "-" means not present, and "?" marks a
    // form this helper does not handle, which would fail any case that reaches it.
    switch (assignment_form(index)) {
      case kAsgFormSwitch: {
        int value = 0;
        return read_switch_assignment(&feature, index, &value) == kPresent ? std::to_string(value) : "-";
      }
      case kAsgFormInteger: {
        std::int32_t value = 0;
        return read_integer_assignment(&feature, index, &value) == kPresent ? std::to_string(value) : "-";
      }
      case kAsgFormReal: {
        double value = 0;
        if (read_real_assignment(&feature, index, &value) != kPresent) return "-";
        char text[64];
        // %g makes a real compare as written in the table: 1.5e2 prints as 150 and -.5 as -0.5.
        // Thickness is read through the text branch, which is why its 256-digit value compares
        // exactly.
        std::snprintf(text, sizeof text, "%g", value);
        return text;
      }
      case kAsgFormText: {
        std::string text;
        return read_text_assignment(&feature, index, &text) == kPresent ? text : "-";
      }
      default:
        return "?";
    }
  }

  // Reinitialised before each table case, so no value carries over from the previous line.
  Feature feature{};
  std::string following;  // the text after the line under test
  LineSource source;      // reads it
};

// One assignment line on a fresh feature.
struct AssignmentCase {
  const char* line;
  int result;
  // Also checked on failing lines, where "-" confirms that nothing was stored.
  Assignment index;      // the assignment whose value is checked
  const char* stored;    // its value as text, "-" when absent
  const char* messages;  // joined by "; "
};

// Abbreviations resolve to the first table entry they prefix. So "a" means area_fill (ahead of
// aperture), "c" means characters (ahead of color), "cl" means class (ahead of cls_name), and "s"
// means scale (ahead of screen_relative). In "area_fill = . extra", "." prefixes ".true.", which
// is tried first, so the value is 1. "99999999999" saturates to 2147483647 and fails as out of
// range, not as a bad value.
TEST_F(AssignmentLineTest, LinesStoreTheirAssignmentOrFailWithTheirMessages) {
  const AssignmentCase cases[] = {
      // Switches: the first word abbreviates .true. (tried first) or .false.
      {"inherit = .true.\n", 0, kAsgInherit, "1", ""},
      {"a = .f", 0, kAsgAreaFill, "0", ""},  // a means area_fill
      {"area_fill = . extra", 0, kAsgAreaFill, "1", ""},
      {"boundary_display = .FALSE.", 0, kAsgBoundaryDisplay, "0", ""},
      {"boundary_display = true", kLineBadValue, kAsgBoundaryDisplay, "-", "0de48052 7|true|boundary_display"},
      {"flash =", kLineBadValue, kAsgFlash, "-", "0de48052 7||flash"},
      {"t = .t", 0, kAsgTranslucent, "1", ""},  // t means translucent
      {"translucent_f = .t", 0, kAsgTranslucentFill, "1", ""},
      {"hole = .f", 0, kAsgHole, "0", ""},
      {"hole = .f.", kLineBadValue, kAsgHole, "-", "0de48052 7|.f.|hole"},  // no leading part of .false.
      {"n = .t", 0, kAsgNonsnappable, "1", ""},  // n means nonsnappable
      {"nonp = .t", 0, kAsgNonplanar, "1", ""},
      {"screen_relative = .t", 0, kAsgScreenRelative, "1", ""},
      // Integers with their ranges.
      {"weight = 31", 0, kAsgWeight, "31", ""},
      {"weight = 32", kLineOutOfRange, kAsgWeight, "-", "0de4806a 32|weight"},
      {"weight = 3 4", kLineBadValue, kAsgWeight, "-", "0de48052 7|3 4|weight"},
      {"weight = 99999999999", kLineOutOfRange, kAsgWeight, "-", "0de4806a 2147483647|weight"},
      {"weight = -1", kLineOutOfRange, kAsgWeight, "-", "0de4806a -1|weight"},
      {"weight =  +7 \r\n", 0, kAsgWeight, "7", ""},
      {"aperture = 256", 0, kAsgAperture, "256", ""},
      {"aperture = 0", kLineOutOfRange, kAsgAperture, "-", "0de4806a 0|aperture"},
      {"cl = 6", 0, kAsgClass, "6", ""},  // cl means class
      {"class = 7", kLineOutOfRange, kAsgClass, "-", "0de4806a 7|class"},
      {"level = 64", 0, kAsgLevel, "64", ""},
      {"level = 65", kLineOutOfRange, kAsgLevel, "-", "0de4806a 65|level"},
      {"pen = 1", 0, kAsgPen, "1", ""},
      {"pen = 1.5", kLineBadValue, kAsgPen, "-", "0de48052 7|1.5|pen"},
      {"font = 12abc", 0, kAsgFont, "12", ""},
      {"font = -3", 0, kAsgFont, "-3", ""},
      {"font = abc", kLineBadValue, kAsgFont, "-", "0de48052 7|abc|font"},
      // Reals.
      {"s = 1.5e2", 0, kAsgScale, "150", ""},  // s means scale
      {"scale = 1.5 2", kLineBadValue, kAsgScale, "-", "0de48052 7|1.5 2|scale"},
      {"scale = inf", kLineBadValue, kAsgScale, "-", "0de48052 7|inf|scale"},
      {"cls_scale = -.5", 0, kAsgClsScale, "-0.5", ""},
      // Texts checked by their kinds.
      {"co = 3", 0, kAsgColor, "3", ""},
      {"color = (1, 2,3)\n", 0, kAsgColor, "(1, 2,3)", ""},
      {"color = 'red'", 0, kAsgColor, "'red'", ""},
      {"color = 256", kLineBadValue, kAsgColor, "-", "0de48052 7|256|color"},
      {"boundary_color = 4-6", 0, kAsgBoundaryColor, "4-6", ""},
      {"fill_color = 5", 0, kAsgFillColor, "5", ""},
      {"pattern_color = 9", 0, kAsgPatternColor, "9", ""},
      {"c = 'abc'", 0, kAsgCharacters, "'abc'", ""},  // c means characters
      {"characters = abc", kLineBadValue, kAsgCharacters, "-", "0de48052 7|abc|characters"},
      {"endcap = circle extra", 0, kAsgEndcap, "circle", ""},
      {"endcap = round", kLineBadValue, kAsgEndcap, "-", "0de48052 7|round|endcap"},
      {"midline_joint = bev", 0, kAsgMidlineJoint, "bev", ""},
      {"size = 1::2 extra", 0, kAsgSize, "1:0:2", ""},
      {"style = 3", 0, kAsgStyle, "3", ""},
      {"style = 9", kLineBadValue, kAsgStyle, "-", "0de48052 7|9|style"},
      {"thickness = 2.5", 0, kAsgThickness, "2.5", ""},
      {"cls_name = 'abc'", 0, kAsgClsName, "'abc'", ""},
      {"font_name = 'arial'", 0, kAsgFontName, "'arial'", ""},
      {"font_name = '_x'", kLineBadValue, kAsgFontName, "-", "0de48052 7|'_x'|font_name"},
      // Patterns: a short name, or a number 0..127 as written.
      {"pattern = 12", 0, kAsgPattern, "12", ""},
      {"pattern = 127", 0, kAsgPattern, "127", ""},
      {"pattern = 200", kLineOutOfRange, kAsgPattern, "-", "0de4806a 200|pattern"},
      {"pattern = 12x", kLineBadValue, kAsgPattern, "-", "0de48052 7|12x|pattern"},
      {"pattern = 'dash'", 0, kAsgPattern, "'dash'", ""},
      {"pattern = dash", kLineBadValue, kAsgPattern, "-", "0de48052 7|dash|pattern"},
      // Names and the equals sign.
      {"weight 3", kLineNoEquals, kAsgWeight, "-", "0de4802a 7| "},
      {"bogus = 3", kLineUnknownName, kAsgWeight, "-", "0de48022 7|bogus|assignment"},
      {"= 3", kLineUnknownName, kAsgWeight, "-", "0de48022 7||assignment"},
      {"weights = 3", kLineUnknownName, kAsgWeight, "-", "0de48022 7|weights|assignment"},
      {"\xE9 = 3", kLineUnknownName, kAsgWeight, "-", "0de48022 7|\xE9|assignment"},
  };
  // SCOPED_TRACE names the failing line when one case in the table goes wrong.
  for (const AssignmentCase& c : cases) {
    SCOPED_TRACE(c.line);
    initialise_feature(&feature);
    // No LineSource is given, so these lines never read ahead; envr cases are tested separately
    // below.
    EXPECT_EQ(c.result, parse_assignment_line(&feature, c.line, nullptr));
    EXPECT_EQ(c.stored, stored(c.index));
    // Later checks in the other tests expect only the newest messages, so each call to messages()
    // is relied on to start afresh.
    EXPECT_EQ(c.messages, messages());
  }
}

// ".t" sets ignore: plotted is cleared and the ignore-stated bit is set. ".false." through the
// abbreviation "ignore_e" restores plotting. "i = no" matches neither truth word, fails with a bad
// value, and leaves plotted unchanged.
TEST_F(AssignmentLineTest, IgnoreSetsPlottedAndTheIgnoreStatedBit) {
  ASSERT_EQ(0, parse_assignment_line(&feature, "ignore = .t", nullptr));
  EXPECT_FALSE(is_plotted(&feature));
  EXPECT_TRUE(feature.display_flags & kDisplayIgnoreStated);
  ASSERT_EQ(0, parse_assignment_line(&feature, "ignore_e = .false.", nullptr));
  EXPECT_TRUE(is_plotted(&feature));
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "i = no", nullptr));
  EXPECT_EQ("0de48052 7|no|i", messages());
  EXPECT_TRUE(is_plotted(&feature));
}

// Priority reads only the first word, so "5 extra" is accepted but "5x" is a bad value. -1000000
// is accepted and 1000001 is out of range. A failed line leaves the earlier priority of -1000000
// in place.
TEST_F(AssignmentLineTest, PriorityReadsItsFirstWordWithinItsRange) {
  EXPECT_EQ(0, parse_assignment_line(&feature, "priority = 5 extra", nullptr));
  EXPECT_EQ(5, feature.priority);
  EXPECT_EQ(0, parse_assignment_line(&feature, "p = -1000000", nullptr));
  EXPECT_EQ(-1000000, feature.priority);
  EXPECT_EQ(1u, feature.priority_stated);
  EXPECT_EQ(0, feature.priority_tag);
  EXPECT_EQ("", messages());
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "priority = 5x", nullptr));
  EXPECT_EQ("0de48052 7|5x|priority", messages());
  EXPECT_EQ(kLineOutOfRange, parse_assignment_line(&feature, "priority = 1000001", nullptr));
  EXPECT_EQ("0de4806a 1000001|priority", messages());
  EXPECT_EQ(-1000000, feature.priority);
}

// 300 x's plus two quotes is 302 characters, more than 256. The cut is reported with 256, then the
// rule's too-long code becomes a bad value, so two messages appear. Thickness instead stores its
// 256-character cut and returns 0, because its rule returns the store's result.
TEST_F(AssignmentLineTest, OverLongTextsAreCutOrRefusedWithinTheirFields) {
  // characters: cut, checked, and the line fails either way.
  const std::string long_string = "'" + std::string(300, 'x') + "'";
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "characters = " + long_string, nullptr));
  EXPECT_EQ("0de48070 characters|" + long_string + "|256; 0de48052 7|" + long_string + "|characters", messages());

  // thickness: cut to 256 and stored when the cut is valid.
  const std::string long_number(300, '1');
  EXPECT_EQ(0, parse_assignment_line(&feature, "thickness = " + long_number, nullptr));
  EXPECT_EQ("0de48070 thickness|" + long_number + "|256", messages());
  EXPECT_EQ(std::string(256, '1'), stored(kAsgThickness));

  // Names the check cuts to 30: requoted where the field holds them; the line fails.
  const std::string long_name = "'" + std::string(31, 'p') + "'";
  const std::string kept = "'" + std::string(30, 'p') + "'";
  // The 33-character quoted name is cut by the check. The cut is reported with the limit 31, the
  // name is requoted to 30 p's and stored, and the line still fails.
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "pattern = " + long_name, nullptr));
  EXPECT_EQ("0de48070 pattern|" + long_name + "|31; 0de48052 7|" + long_name + "|pattern", messages());
  EXPECT_EQ(kept, stored(kAsgPattern));
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "font_name = " + long_name, nullptr));
  EXPECT_EQ("0de48070 font_name|" + long_name + "|31; 0de48052 7|" + long_name + "|font_name", messages());
  EXPECT_EQ(kept, stored(kAsgFontName));
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "cls_name = " + long_name, nullptr));
  EXPECT_EQ("0de48070 cls_name|" + long_name + "|31; 0de48052 7|" + long_name + "|cls_name", messages());
  // cls_name stores nothing here because the requoted 32-character name does not fit its field;
  // the store's result is not checked in that path.
  EXPECT_EQ("-", stored(kAsgClsName));

  // A valid cls_name longer than its 30-character field is refused, not cut.
  const std::string wide_name = "'" + std::string(29, 'c') + "'";
  // 29 c's in quotes make 31 characters, one more than the field's capacity of 30, so the value is
  // refused and the message names 30. 28 c's make exactly 30 and are stored.
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "cls_name = " + wide_name, nullptr));
  EXPECT_EQ("0de48070 cls_name|" + wide_name + "|30; 0de48052 7|" + wide_name + "|cls_name", messages());
  EXPECT_EQ("-", stored(kAsgClsName));
  const std::string fitting_name = "'" + std::string(28, 'c') + "'";
  EXPECT_EQ(0, parse_assignment_line(&feature, "cls_name = " + fitting_name, nullptr));
  EXPECT_EQ(fitting_name, stored(kAsgClsName));

  // A line style longer than the style field.
  const std::string long_style = "(0, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5)";
  // The style value is valid but longer than the field, so it is refused with the field's capacity
  // of 32 and nothing is stored.
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "style = " + long_style, nullptr));
  EXPECT_EQ("0de48070 style|" + long_style + "|32; 0de48052 7|" + long_style + "|style", messages());
  EXPECT_EQ("-", stored(kAsgStyle));
}

// Every store overwrites the earlier value of the same assignment.
TEST_F(AssignmentLineTest, PropertyAssignedTwiceKeepsTheLastValue) {
  ASSERT_EQ(0, parse_assignment_line(&feature, "color = 3", nullptr));
  ASSERT_EQ(0, parse_assignment_line(&feature, "color = 4", nullptr));
  EXPECT_EQ("4", stored(kAsgColor));
}

TEST_F(AssignmentLineTest, EnvrVariablePairsWithTheFollowingEnvrValue) {
  // The look-ahead skips the comment line and still finds the indented envr_value line. The pair
  // becomes one setting, and the envr_variable field itself stays empty.
  LineSource* in = file_with("! a comment first\n  envr_value = 'abc'\nweight = 3\n");
  EXPECT_EQ(0, parse_assignment_line(&feature, "envr_variable = 'X'\n", in));
  ASSERT_NE(nullptr, feature.envr_settings);
  ASSERT_EQ(1u, feature.envr_settings->size());
  EXPECT_EQ("'X'", (*feature.envr_settings)[0].variable);
  EXPECT_EQ("'abc'", (*feature.envr_settings)[0].value);
  EXPECT_EQ(1u, feature.envr_setting_count);
  EXPECT_EQ("-", stored(kAsgEnvrVariable));
  std::string next;
  // The line after the pair was not consumed, so the next read returns it.
  ASSERT_EQ(kLineOk, read_line(in, &next));
  EXPECT_EQ("weight = 3\n", next);
  EXPECT_EQ(10u, current_line_number());
}

TEST_F(AssignmentLineTest, EnvrSettingOfTheSameVariableReplacesItsValue) {
  // The first envr_variable pairs with the abbreviated "envr_v". The loop then parses the Y/two
  // pair and the X/three pair; the uppercase ENVR_VALUE still pairs.
  LineSource* in = file_with("envr_v = 'one'\nenvr_variable = 'Y'\nenvr_value = 'two'\nenvr_variable = 'X'\nENVR_VALUE='three'\n");
  ASSERT_EQ(0, parse_assignment_line(&feature, "envr_variable = 'X'", in));
  std::string line;
  for (int pair = 0; pair < 2; ++pair) {
    ASSERT_EQ(kLineOk, next_significant_line(in, &line));
    ASSERT_EQ(0, parse_assignment_line(&feature, line, in));
  }
  ASSERT_NE(nullptr, feature.envr_settings);
  ASSERT_EQ(2u, feature.envr_settings->size());
  // X keeps its first slot with its value replaced, so there are two settings. The count is 3
  // because it counts stored pairs rather than distinct variables.
  EXPECT_EQ("'three'", (*feature.envr_settings)[0].value);
  EXPECT_EQ("'Y'", (*feature.envr_settings)[1].variable);
  EXPECT_EQ(3u, feature.envr_setting_count);
}

TEST_F(AssignmentLineTest, EnvrVariableWithoutPartnerIsStoredAlone) {
  // Each case makes the look-ahead find no partner: another assignment, a line that is not an
  // assignment, the end of the file, or only a comment.
  struct AloneCase {
    const char* following;  // the file after the envr_variable line
    const char* next_line;  // what the next read returns, "" at the end of the file
  };
  const AloneCase cases[] = {
      {"color = 3\n", "color = 3\n"},
      {"name: roads\n", "name: roads\n"},
      {"", ""},
      {"; only a comment\n", ""},
  };
  for (const AloneCase& c : cases) {
    SCOPED_TRACE(c.following);
    initialise_feature(&feature);
    LineSource* in = file_with(c.following);
    reset_line_reader(parser_test::kCaseLine);
    EXPECT_EQ(0, parse_assignment_line(&feature, "envr_variable = 'Var_1'", in));
    EXPECT_EQ("'Var_1'", stored(kAsgEnvrVariable));
    EXPECT_EQ(nullptr, feature.envr_settings);
    std::string next;
    // A found line that is not a partner is pushed back and read again. The comment-only file
    // leaves nothing, so the read fails and the expected text is "".
    const int read = read_line(in, &next);
    EXPECT_EQ(c.next_line, read == kLineOk ? next : "");
  }
  EXPECT_EQ("", messages());
}

TEST_F(AssignmentLineTest, EnvrFailuresNameTheirOwnLine) {
  // A bad variable fails before any look-ahead, and the message names envr_variable.
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "envr_variable = '1x'", file_with("envr_value = 'a'\n")));
  EXPECT_EQ("0de48052 7|'1x'|envr_variable", messages());

  LineSource* in = file_with("envr_val = abc\n");
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "envr_variable = 'X'", in));
  // A partner with a bad value is reported under the partner's own name. The number field comes
  // from the current line at report time, which the look-ahead has already moved forward.
  EXPECT_EQ("0de48052 8|abc|envr_val", messages());
  EXPECT_EQ(nullptr, feature.envr_settings);

  // An envr_value line with no preceding variable prints its own message first and then fails with
  // a bad value.
  EXPECT_EQ(kLineBadValue, parse_assignment_line(&feature, "envr_value = 'x'", nullptr));
  EXPECT_EQ("0de480da alone; 0de48052 8|'x'|envr_value", messages());
}

}  // namespace
