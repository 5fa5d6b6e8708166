/*
 * Tests the criterion and tag-definition line parsers by running each line against a Feature and
 * checking three things: the returned code, what the feature then stores and the messages printed.
 * The fixture renders the feature's first present criterion as "keyword op value" so expected
 * stores can be written as plain text. Table-driven tests reinitialise the feature before every
 * case so cases cannot leak into one another. Other tests deliberately feed several lines to one
 * feature to check accumulation, overriding and length capacities.
 */
#include "featuretable/criterion_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "featuretable/feature_model.h"
#include "featuretable/parser_test_messages.h"
#include "featurevalues/value_kinds.h"

namespace {

using parser_test::ParserTest;

struct CriterionLineTest : ParserTest {
  void SetUp() override {
    ParserTest::SetUp();
    // The base setup runs first, then the feature is reset, so the first line of every test meets
    // a fresh feature.
    initialise_feature(&feature);
  }

  // The feature's first present criterion as "keyword op value", or "none".
  std::string stored() {
    std::string keyword, value;
    std::uint32_t op = 0;
    // Any status but kFtOk reads as "none", so a failed line and a stored but unreported criterion
    // look the same. The constant-true "1 .eq. 1" case relies on this.
    if (first_criterion_text(&feature, &keyword, &op, &value) != kFtOk) return "none";
    // The keyword comes back as its full name and the op is rendered back into its dotted text. So
    // "lev .eq. 5" reads back as "level .eq. 5", not as typed.
    return keyword + " " + operator_text(op) + " " + value;
  }

  // Value-initialised here and reused by every case after initialise_feature.
  Feature feature{};
};

// One criterion line on a fresh feature: its result, what it stored and the
// messages it printed.
struct CriterionCase {
  const char* line;
  // The parse_criterion_line code: 0 when the criterion was stored.
  int result;
  const char* stored;    // first_criterion_text as "keyword op value", or "none"
  const char* messages;  // joined by "; "
};

TEST_F(CriterionLineTest, LinesStoreTheirCriterionOrFailWithTheirMessages) {
  // The rows show the parser's order. The operator is checked before the keyword, so "colour .xx.
  // 3" fails on its operator although "colour" is unknown. Abbreviations take the first keyword
  // they prefix: "c" is characters and "t" is tag_character. Stored values are normalised: "1::2"
  // becomes "1:0:2", "1, 3,4,5" becomes "1,3-5" and "2-2" becomes "2". A reversed range such as
  // "5-3" prints two messages.
  const CriterionCase cases[] = {
      // Keywords, their abbreviations and their order.
      {"level .eq. 5\n", 0, "level .eq. 5", ""},
      {"lev .eq. 5", 0, "level .eq. 5", ""},
      {"LEVEL_N .eq. 'roads'", 0, "level_name .eq. 'roads'", ""},
      {"l .eq. 5", kValueMalformed, "none", ""},  // lname, whose value must be quoted
      {"c .eq. 'abc'", 0, "characters .eq. 'abc'", ""},
      {"character .ne. 'abc'\r\n", 0, "characters .ne. 'abc'", ""},
      {"cl .eq. 'ab'", 0, "cls_name .eq. 'ab'", ""},
      {"w .ge. 1::2", 0, "width .ge. 1:0:2", ""},
      {"t .eq. 'x1'", 0, "tag_character .eq. 'x1'", ""},
      {"colour .eq. 3", kLineUnknownName, "none", "0de48022 7|colour|comparison"},
      {"levels .eq. 3", kLineUnknownName, "none", "0de48022 7|levels|comparison"},
      {"\xC3\xA9 .eq. 3", kLineUnknownName, "none", "0de48022 7|\xC3\xA9|comparison"},
      // Operators: parsed before the keyword, from the word's first '.'.
      {"color .xx. 3", kLineBadOperator, "none", "0de48062 .xx.|color"},
      {"colour .xx. 3", kLineBadOperator, "none", "0de48062 .xx.|colour"},
      {"color 3", kLineBadOperator, "none", "0de48062 3|color"},
      {"color x.eq.y 3", 0, "color .eq. 3", ""},
      {"color .EQ. 3", kLineBadOperator, "none", "0de48062 .EQ.|color"},
      {"characters .lt. 'a'", kLineBadOperator, "none", "0de48062 .lt.|characters"},
      {"level_name .ge. 'a'", kLineBadOperator, "none", "0de48062 .ge.|level_name"},
      {"cellname .gt. 'a'", kLineBadOperator, "none", "0de48062 .gt.|cellname"},
      // Sets and ranges.
      {"color .eq. 1,2", kLineNeedsListOperator, "none", "0de4808a .eq."},
      {"color .in. 1,2", 0, "color .in. 1-2", ""},
      {"color .ni. 1, 3,4,5", 0, "color .ni. 1,3-5", ""},
      {"color .eq. 300", kLineBadListValue, "none", "0de4805a 7|300|color"},
      {"color .lt. 255", 0, "color .lt. 255", ""},
      {"style .eq. 8", kLineBadListValue, "none", "0de4805a 7|8|style"},
      {"weight .in. 2-4", 0, "weight .in. 2-4", ""},
      {"weight .eq. 2-2", 0, "weight .eq. 2", ""},
      {"class .in. 5-3", kLineBadListValue, "none", "0de48042 5|3; 0de4805a 7|5-3|class"},
      {"file .eq. x", kLineBadListValue, "none", "0de4805a 7|x|file"},
      {"font .in.", kLineBadListValue, "none", "0de4805a 7||font"},
      {"header_type .in. 1,5-7", 0, "header_type .in. 1,5-7", ""},
      {"header_type .eq. 37", kLineBadListValue, "none", "0de4805a 7|37|header_type"},
      // Element type names.
      {"type .eq. line", 0, "type .eq. 3", ""},
      {"type .ne. LINE_STRING extra", 0, "type .ne. 4", ""},
      {"header_type .eq. point_string", 0, "header_type .eq. 22", ""},
      {"type .lt. line", kLineBadOperator, "none", "0de48062 .lt.|type"},
      {"ty .in. arc", kLineBadOperator, "none", "0de48062 .in.|ty"},
      {"type .eq. 3-4", kLineNeedsListOperator, "none", "0de4808a .eq."},
      {"type .eq. lines", kLineBadListValue, "none", "0de4805a 7|lines|type"},
      // Truth values: the value is examined before the operator.
      {"area_fill .eq. TRUE", 0, "area_fill .eq. .true.", ""},
      {"area_fill .ne. .False.", 0, "area_fill .ne. .false.", ""},
      {"tag_display .eq. 1", 0, "tag_display .eq. .true.", ""},
      {"tag_display .eq. 0", 0, "tag_display .eq. .false.", ""},
      {"area_fill .eq. yes", kLineBadValue, "none", ""},
      {"area_fill .lt. yes", kLineBadValue, "none", ""},
      {"area_fill .lt. true", kLineBadOperator, "none", "0de48062 .lt.|area_fill"},
      {"ar .in. true", kLineBadOperator, "none", "0de48062 .in.|area_fill"},
      // Angles.
      {"angle .ge. 45.5", 0, "angle .ge. 45.5", ""},
      {"angle .le. 360", 0, "angle .le. 360", ""},
      {"angle .gt. 400", kLineOutOfRange, "none", ""},
      {"angle .gt. -1", kLineOutOfRange, "none", ""},
      {"angle .eq. 1+2", kValueMalformed, "none", ""},
      {"angle .in. 10, 20", 0, "angle .in. 10,20", ""},
      {"angle .in. 10,400", kValueOutOfRange, "none", ""},
      // Numbers: a literal alone, a list with ranges and constants.
      {"level .eq. x", kValueMalformed, "none", ""},
      {"level .in. 1, 3-5", 0, "level .in. 1,3-5", ""},
      {"tag_integer .eq. -4", 0, "tag_integer .eq. -4", ""},
      {"tag_real .eq. 2.5", 0, "tag_real .eq. 2.5", ""},
      {"tag_real .eq. 2.5x", kValueMalformed, "none", ""},
      {"text_node_number .eq. 2+3", 0, "text_node_number .eq. 2+3", ""},
      // Strings, names and distances.
      {"characters .eq. abc", kLineBadListValue, "none", "0de4805a 7|abc|characters"},
      {"characters .in. 'a', 'b'", 0, "characters .in. 'a','b'", ""},
      {"cellname .eq. 'no_cell'", 0, "cellname .eq. 'no_cell'", ""},
      {"nested_cellname .eq. 'NO_CELL'", 0, "nested_cellname .eq. 'NO_CELL'", ""},
      {"lname .eq. 'abc'", 0, "lname .eq. 'abc'", ""},
      {"size .eq. 1::2", 0, "size .eq. 1:0:2", ""},
      {"size .eq. abc", kValueMalformed, "none", ""},
      // The constant-true line stores no criterion first_criterion_text reports.
      {"1 .eq. 1", 0, "none", ""},
      {"1 .ne. 1", kLineUnknownName, "none", "0de48022 7|1|comparison"},
      {"1 .eq. 2", kLineUnknownName, "none", "0de48022 7|1|comparison"},
  };
  // Each case reinitialises the feature, so every row starts from the same empty state whatever
  // the previous row stored.
  for (const CriterionCase& c : cases) {
    // Labels any failure with the line under test, since all rows share one test body.
    SCOPED_TRACE(c.line);
    initialise_feature(&feature);
    // EXPECT rather than ASSERT, so one bad row still reports its stored text and messages and the
    // loop goes on.
    EXPECT_EQ(c.result, parse_criterion_line(&feature, c.line));
    EXPECT_EQ(c.stored, stored());
    // The tests expect messages() to give only what was printed since its previous call, as the
    // sequential checks in the properties test show.
    EXPECT_EQ(c.messages, messages());
  }
}

// "1 .eq." with no value still succeeds.
TEST_F(CriterionLineTest, ConstantTrueLineSetsItsOwnBits) {
  EXPECT_EQ(0, parse_criterion_line(&feature, "1 .eq."));
  // The mask isolates the two constant-true bits so other stated bits cannot affect the check.
  // criterion_valued, compared whole, must hold only the constant-true bit.
  EXPECT_EQ(kCritConstantTrueStated | kCritConstantTrueValue,
            feature.criterion_stated & (kCritConstantTrueStated | kCritConstantTrueValue));
  EXPECT_EQ(kCritConstantTrueValued, feature.criterion_valued);
}

// Trace: "hole .eq." sets mask and value bit 1, and "LOCKED .ne." sets mask bit 2 with its value
// clear, giving mask "1-2" and values "1". Then "h .ne." clears value bit 1 but keeps its mask
// bit, and "new .eq." adds bit 4 to both. That gives mask "1-2,4" and values "4".
TEST_F(CriterionLineTest, PropertiesLinesAccumulateAndLaterLinesOverride) {
  ASSERT_EQ(0, parse_criterion_line(&feature, "properties .eq. hole"));
  ASSERT_EQ(0, parse_criterion_line(&feature, "prop .ne. LOCKED"));
  IndexSet values{}, mask{};
  ASSERT_EQ(kPresent, get_properties_criterion(&feature, &values, &mask));
  // format_index_list renders the set over kPropertyWidth bits as a comma list with ranges.
  EXPECT_EQ("1-2", format_index_list(mask, kPropertyWidth));
  EXPECT_EQ("1", format_index_list(values, kPropertyWidth));

  ASSERT_EQ(0, parse_criterion_line(&feature, "properties .ne. h"));
  ASSERT_EQ(0, parse_criterion_line(&feature, "properties .eq. new"));  // newelement: bit 4
  ASSERT_EQ(kPresent, get_properties_criterion(&feature, &values, &mask));
  EXPECT_EQ("1-2,4", format_index_list(mask, kPropertyWidth));
  EXPECT_EQ("4", format_index_list(values, kPropertyWidth));
  EXPECT_EQ("", messages());
}

// The property name is checked before the operator: "bogus" with ".lt." fails as a bad list value.
// Only a known name such as "hole" reaches the operator check. The bad-operator message echoes the
// keyword as typed, "pro".
TEST_F(CriterionLineTest, PropertiesRejectUnknownNamesBeforeOperators) {
  EXPECT_EQ(kLineBadListValue, parse_criterion_line(&feature, "properties .lt. bogus"));
  EXPECT_EQ("0de4805a 7|bogus|properties", messages());
  EXPECT_EQ(kLineBadListValue, parse_criterion_line(&feature, "properties .eq."));
  EXPECT_EQ("0de4805a 7||properties", messages());
  EXPECT_EQ(kLineBadOperator, parse_criterion_line(&feature, "pro .lt. hole"));
  EXPECT_EQ("0de48062 .lt.|pro", messages());
  IndexSet values{}, mask{};
  // None of the three failed lines left a properties criterion behind.
  EXPECT_EQ(kAbsent, get_properties_criterion(&feature, &values, &mask));
}

// A second line for the same criterion replaces the first rather than merging with it.
TEST_F(CriterionLineTest, CriterionStatedTwiceKeepsTheLastLine) {
  ASSERT_EQ(0, parse_criterion_line(&feature, "color .in. 1-9"));
  ASSERT_EQ(0, parse_criterion_line(&feature, "color .ne. 4"));
  EXPECT_EQ("color .ne. 4", stored());
  ASSERT_EQ(0, parse_criterion_line(&feature, "area_fill .eq. true"));
  ASSERT_EQ(0, parse_criterion_line(&feature, "area_fill .ne. false"));
  std::uint32_t op = 0;
  int value = -1;
  ASSERT_EQ(kPresent, get_boolean_criterion(&feature, kCritAreaFill, &op, &value));
  EXPECT_EQ(kOpNe, op);
  // "false" is stored as 0, with the op of the later line.
  EXPECT_EQ(0, value);
}

// A quoted name of n characters between quotes.
std::string quoted(std::size_t n, char fill = 'x') { return "'" + std::string(n, fill) + "'"; }

// A single name longer than its keyword's limit fails with kLineTooLong, yet the value cut to the
// limit and requoted stays stored. For example, cellname with 7 x's stores 'xxxxxx' and the
// message names 6. For cls_name and tag_character the message names 31 while the stored text holds
// 30 x's.
TEST_F(CriterionLineTest, OverLongSingleNamesAreRequotedAndFail) {
  struct NameCase {
    std::string keyword;
    std::size_t length;   // characters between the quotes
    const char* limit;    // number the message gives
    const char* stored;   // stored value text, or "" for none
  };
  const NameCase cases[] = {
      {"cellname", 7, "6", "'xxxxxx'"},
      {"nested_cellname", 7, "6", "'xxxxxx'"},
      {"lname", 23, "22", "'xxxxxxxxxxxxxxxxxxxxxx'"},
      {"cls_name", 31, "31", "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
      {"tag_character", 31, "31", "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.keyword);
    initialise_feature(&feature);
    const std::string value = quoted(c.length);
    EXPECT_EQ(kLineTooLong, parse_criterion_line(&feature, c.keyword + " .eq. " + value));
    EXPECT_EQ("0de48070 " + c.keyword + "|" + value + "|" + c.limit, messages());
    std::string keyword, text;
    std::uint32_t op = 0;
    // The line failed, yet first_criterion_text still finds the cut value, so the check is an
    // ASSERT before reading text.
    ASSERT_EQ(kFtOk, first_criterion_text(&feature, &keyword, &op, &text));
    EXPECT_EQ(c.stored, text);
  }
  // One shorter is fine, and so are lists of long names (each item is cut by
  // the check instead).
  EXPECT_EQ(0, parse_criterion_line(&feature, "lname .eq. " + quoted(22)));
  // In a .in. list each item is cut silently: nine x's become six and no message is printed.
  EXPECT_EQ(0, parse_criterion_line(&feature, "cellname .in. " + quoted(9)));
  EXPECT_EQ("cellname .in. 'xxxxxx'", stored());
  EXPECT_EQ("", messages());
}

// 256 is the text capacity each message names. How a value is cut, and whether the line still
// succeeds, depends on its kind.
TEST_F(CriterionLineTest, ValuesBeyondTheTextCapacityNeverOverflow) {
  // characters: a single string is rebuilt as quote, 254 characters, quote.
  const std::string long_string = quoted(300);
  // The line succeeds although it prints the too-long message, and the trailing newline is
  // tolerated.
  EXPECT_EQ(0, parse_criterion_line(&feature, "characters .eq. " + long_string + "\n"));
  EXPECT_EQ("0de48070 characters|" + long_string + "|256", messages());
  // A quote, 254 characters and a quote make exactly 256.
  EXPECT_EQ("characters .eq. " + quoted(254), stored());

  // A list whose last item is quoted keeps 256 characters, closed by that quote.
  initialise_feature(&feature);
  const std::string long_list = "'a'," + quoted(300);
  EXPECT_EQ(0, parse_criterion_line(&feature, "level_name .in. " + long_list));
  EXPECT_EQ("0de48070 level_name|" + long_list + "|256", messages());
  std::uint32_t op = 0;
  std::string text;
  ASSERT_EQ(kPresent, get_text_criterion(&feature, kCritLevelName, &op, &text));
  // "'a'," is 4 characters and quoted(250) is 252, giving 256 in total.
  EXPECT_EQ("'a'," + quoted(250), text);

  // Numbers are cut to their first 256 characters and the line fails.
  initialise_feature(&feature);
  const std::string long_number(300, '1');
  // Unlike strings, a cut number makes the line fail, though the first 256 characters are still
  // stored.
  EXPECT_EQ(kLineTooLong, parse_criterion_line(&feature, "tag_integer .eq. " + long_number));
  EXPECT_EQ("0de48070 tag_integer|" + long_number + "|256", messages());
  ASSERT_EQ(kPresent, get_text_criterion(&feature, kCritTagInteger, &op, &text));
  EXPECT_EQ(std::string(256, '1'), text);

  // Distances fail at once and store nothing.
  initialise_feature(&feature);
  const std::string long_distance(257, '2');
  EXPECT_EQ(kLineTooLong, parse_criterion_line(&feature, "size .eq. " + long_distance));
  EXPECT_EQ("0de48070 size|" + long_distance + "|256", messages());
  EXPECT_EQ("none", stored());

  // A distance the check lengthens past the capacity is refused too.
  const std::string growing = "1::" + std::string(253, '2');
  // "1::" plus 253 digits is 256 characters. The check rewrites "1::" as "1:0:", making 257, so
  // the value is refused before storing.
  EXPECT_EQ(kLineTooLong, parse_criterion_line(&feature, "width .eq. " + growing));
  EXPECT_EQ("0de48070 width|" + growing + "|256", messages());
  EXPECT_EQ("none", stored());
}

TEST_F(CriterionLineTest, OverLongWordsAreNeverOperatorsOrKeywords) {
  const std::string long_operator = ".eq." + std::string(140, 'x');
  // The word begins with ".eq." but its length alone makes it no operator. Contrast ".eq.x", which
  // is accepted in the next test.
  EXPECT_EQ(kLineBadOperator, parse_criterion_line(&feature, "color " + long_operator + " 3"));
  EXPECT_EQ("0de48062 " + long_operator + "|color", messages());
  const std::string long_keyword(200, 'c');
  // 200 characters cannot abbreviate any keyword; the message echoes the whole word.
  EXPECT_EQ(kLineUnknownName, parse_criterion_line(&feature, long_keyword + " .eq. 3"));
  EXPECT_EQ("0de48022 7|" + long_keyword + "|comparison", messages());
}

// The operator is the four characters from the word's first '.', matched case-sensitively. So
// "x.ne.y" gives .ne. and ".eq.x" gives .eq., while "..eq." yields "..eq" and "a.b.eq." yields
// ".b.e", both unknown. Angle accepts all eight operators with a single value.
TEST_F(CriterionLineTest, OperatorIsTheFourCharactersFromTheWordsFirstPoint) {
  // 0: the word names no operator.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {".eq.", kOpEq}, {".lt.", kOpLt}, {".gt.", kOpGt}, {".le.", kOpLe}, {".ge.", kOpGe},
      {".ne.", kOpNe}, {".in.", kOpIn}, {".ni.", kOpNi}, {"x.ne.y", kOpNe}, {".eq.x", kOpEq},
      {"eq", 0},       {".EQ.", 0},     {".eq", 0},      {"..eq.", 0},     {"a.b.eq.", 0},
  };
  for (const auto& [word, code] : cases) {
    SCOPED_TRACE(word);
    initialise_feature(&feature);
    const int result = parse_criterion_line(&feature, std::string("angle ") + word + " 45");
    // Code 0 marks words naming no operator; their message echoes the whole word.
    if (code == 0) {
      EXPECT_EQ(kLineBadOperator, result);
      EXPECT_EQ("0de48062 " + std::string(word) + "|angle", messages());
      continue;
    }
    // ASSERT, so the getter is never consulted after a failed line.
    ASSERT_EQ(kLineStored, result);
    std::uint32_t op = 0;
    std::string value;
    EXPECT_EQ(kPresent, get_text_criterion(&feature, kCritAngle, &op, &value));
    EXPECT_EQ(code, op);
    EXPECT_EQ("", messages());
  }
}

// Tag definition lines.
struct TagCase {
  const char* line;
  int result;
  // "-" is prefilled before the getter runs; the test expects an absent tag to leave it unchanged.
  const char* tag_name;  // stored tag_name, "-" when absent
  const char* tag_set;   // stored tag_set, "-" when absent
  const char* messages;
};

// "tag_" matches both keywords and takes tag_name, the first. "TAG_S" shows matching ignores case.
// The value is kept verbatim, so "'a' + 'b'" is stored with its spaces. An unquoted value fails
// with kLineBadValue and stores nothing.
TEST_F(CriterionLineTest, TagDefinitionLinesStoreTheirTagOrFail) {
  const TagCase cases[] = {
      {"tag_name = 'roads'\n", 0, "'roads'", "-", ""},
      {"tag_set='s1'", 0, "-", "'s1'", ""},
      {"TAG_S = 'a' + 'b'", 0, "-", "'a' + 'b'", ""},
      {"tag_ = 'x'", 0, "'x'", "-", ""},  // tag_name comes first
      {"tag_nm = 'x'", kLineUnknownName, "-", "-", "0de48022 7|tag_nm|definition assignment"},
      {"= 'x'", kLineUnknownName, "-", "-", "0de48022 7||definition assignment"},
      {"tag_name 'x'", kLineNoEquals, "-", "-", "0de4802a 7| "},
      {"tag_name = roads\n", kLineBadValue, "-", "-", "0de48052 7|roads|tag_name"},
      {"tag_set =", kLineBadValue, "-", "-", "0de48052 7||tag_set"},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.line);
    initialise_feature(&feature);
    EXPECT_EQ(c.result, parse_tag_definition_line(&feature, c.line));
    // Prefilled so that an absent tag shows as "-" in the comparison.
    std::string name = "-", set = "-";
    get_tag_name(&feature, &name);
    get_tag_set(&feature, &set);
    EXPECT_EQ(c.tag_name, name);
    EXPECT_EQ(c.tag_set, set);
    EXPECT_EQ(c.messages, messages());
  }
}

// Unlike a criterion, an overlong tag value prints the too-long message followed by a bad-value
// message, and stores nothing at all.
TEST_F(CriterionLineTest, OverLongTagValueIsReportedAndStoresNothing) {
  const std::string value = quoted(300);
  EXPECT_EQ(kLineBadValue, parse_tag_definition_line(&feature, "tag_name = " + value + "\n"));
  EXPECT_EQ("0de48070 tag_name|" + value + "|256; 0de48052 7|" + value + "|tag_name", messages());
  std::string name;
  EXPECT_EQ(kAbsent, get_tag_name(&feature, &name));
  // A tag defined twice keeps the last value.
  ASSERT_EQ(0, parse_tag_definition_line(&feature, "tag_name = 'a'"));
  ASSERT_EQ(0, parse_tag_definition_line(&feature, "tag_name = 'b'"));
  ASSERT_EQ(kPresent, get_tag_name(&feature, &name));
  EXPECT_EQ("'b'", name);
}

}  // namespace
