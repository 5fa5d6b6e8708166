#include "featuretable/value_maps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "featuretable/feature_model.h"
#include "featuretable/line_reader.h"
#include "featuretable/parser_test_messages.h"
#include "featurevalues/value_kinds.h"

namespace {

using parser_test::ParserTest;

struct ValueMapTest : ParserTest {
  void SetUp() override {
    ParserTest::SetUp();
    ASSERT_EQ(kFtOk, create_feature_table(&table));
  }

  void TearDown() override {
    free_feature_table(table);
    ParserTest::TearDown();
  }

  // Reads one value map section from a new file holding text; messages name
  // the lines of that file.
  int read(const char* text) {
    reset_line_reader(0);
    end_of_file = false;
    section = text;
    source = LineSource{section.data(), section.size(), 0};
    return read_value_map(table, &source, &end_of_file);
  }

  // The line the next section reader will see, "" at the end of the file.
  std::string next_line() {
    std::string line;
    return next_significant_line(&source, &line) == kLineOk ? line : "";
  }

  // The entries of value map n as "op value -> value" joined by "; ".
  std::string entries(std::size_t n) {
    std::string all;
    for (const ValueMapEntry& entry : table->value_maps.at(n).entries) {
      all += (all.empty() ? "" : "; ") + std::string(operator_text(entry.op)) + " " + entry.criterion_value +
             " -> " + entry.assignment_value;
    }
    return all;
  }

  FeatureTable* table = nullptr;
  std::string section;  // the text being read
  LineSource source;    // reads it
  bool end_of_file = false;
};

TEST_F(ValueMapTest, SectionBecomesOneMapWithNormalisedEntries) {
  EXPECT_EQ(0, read("valmap:  widths \n"
                    "color\n"
                    "! the weights per colour\n"
                    "weight\n"
                    "color .eq. 3\n"
                    "weight = 5\n"
                    "color .in. 4,5,6\n"
                    "weight =  2 \n"));
  EXPECT_TRUE(end_of_file);
  ASSERT_EQ(1u, table->value_maps.size());
  const ValueMap& map = table->value_maps[0];
  EXPECT_EQ("widths", map.name);
  EXPECT_EQ("color", map.criterion_property);
  EXPECT_EQ("weight", map.assignment_property);
  EXPECT_EQ(".eq. 3 -> 5; .in. 4-6 -> 2", entries(0));
  EXPECT_EQ("", messages());
}

TEST_F(ValueMapTest, SectionEndsAtTheNextSectionOrARejectedCriterionLine) {
  struct EndCase {
    const char* after_header;  // entries after the two property lines
    const char* entries;       // stored entries
    const char* next;          // the line pushed back for the next reader
    const char* messages;
  };
  const EndCase cases[] = {
      {"name: roads\n", "", "name: roads\n", ""},
      {"color .eq. 1\nweight = 1\nvalmap: other\n", ".eq. 1 -> 1", "valmap: other\n", ""},
      {"colour .eq. 3\nweight = 5\n", "", "colour .eq. 3\n", "0de48022 4|colour|comparison"},
      {"color .eq. 1,2\nweight = 5\n", "", "color .eq. 1,2\n", "0de4808a .eq."},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.after_header);
    table->value_maps.clear();
    EXPECT_EQ(0, read((std::string("valmap: m\ncolor\nweight\n") + c.after_header).c_str()));
    ASSERT_EQ(1u, table->value_maps.size());
    EXPECT_EQ(c.entries, entries(0));
    EXPECT_EQ(c.messages, messages());
    EXPECT_EQ(c.next, next_line());
  }
}

TEST_F(ValueMapTest, NoSectionHereOrAtTheEndOfTheFile) {
  EXPECT_EQ(kValueMapNotHere, read("  name: roads\n"));
  EXPECT_FALSE(end_of_file);
  EXPECT_EQ("name: roads\n", next_line());
  EXPECT_EQ(kValueMapEndOfFile, read("; nothing but a comment\n"));
  EXPECT_TRUE(end_of_file);
  EXPECT_TRUE(table->value_maps.empty());
}

// One failing section: its code, its messages, and how many entries the map
// kept (-1 when no map was stored at all).
struct FailureCase {
  const char* text;
  int result;
  int entries;
  const char* messages;
};

TEST_F(ValueMapTest, FailuresEndTheSectionWithTheirCodes) {
  const FailureCase cases[] = {
      // Property names.
      {"valmap: m\ncolour\nweight\n", 57, -1, ""},
      {"valmap: m\ncolor\nwt\n", 58, -1, ""},
      {"valmap: m\ncolor\n", 58, -1, ""},  // the file ends before the assignment property
      {"valmap: m\n", 57, -1, ""},
      // Entries that name other properties.
      {"valmap: m\ncolor\nweight\nlevel .eq. 3\nweight = 5\n", 1, 0, ""},
      {"valmap: m\ncolor\nweight\ncolor .eq. 3\nwei = 5\n", 1, 0, ""},
      {"valmap: m\ncolor\nweight\ncolor .eq. 3\nwt = 5\n", 58, 0, ""},
      {"valmap: m\ncolor\nweight\n1 .eq. 1\nweight = 5\n", 1, 0, ""},
      // The assignment line is the very next line.
      {"valmap: m\ncolor\nweight\ncolor .eq. 3\n! comment\nweight = 5\n", 35, 0, "0de4802a 5| "},
      {"valmap: m\ncolor\nweight\ncolor .eq. 3\n", 35, 0, "0de4802a 4| "},
      {"valmap: m\ncolor\nweight\ncolor .eq. 3\nweight = x\n", 45, 0, "0de48052 5|x|weight"},
      // Values the properties do not accept.
      {"valmap: m\ntext_node_number\nweight\ncolor .eq. 1\nweight = 1\ntext_node_number .eq. 2+3\nweight = 5\n", 1, 0,
       ""},
      {"valmap: m\ntext_node_number\nweight\ntext_node_number .eq. 2+3\nweight = 5\n", 81, 0, ""},
      {"valmap: m\ncolor\npattern\ncolor .eq. 1\npattern = 'dash'\ncolor .eq. 2\npattern = '_x'\n", 82, 1, ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.text);
    table->value_maps.clear();
    EXPECT_EQ(c.result, read(c.text));
    if (c.entries < 0) {
      EXPECT_TRUE(table->value_maps.empty());
    } else {
      ASSERT_EQ(1u, table->value_maps.size());
      EXPECT_EQ(static_cast<std::size_t>(c.entries), table->value_maps[0].entries.size());
    }
    EXPECT_EQ(c.messages, messages());
  }
}

TEST_F(ValueMapTest, CriterionValuesFollowTheirPropertyKinds) {
  EXPECT_EQ(0, read("valmap: m\nproperties\nweight\nproperties .ne. hole\nweight = 1\n"
                    "valmap: n\n"));
  EXPECT_EQ(".ne. hole -> 1", entries(0));
  // A list operator checks the value as a list of the property kind.
  EXPECT_EQ(0, read("valmap: t\ntag_integer\nweight\ntag_integer .in. 1,3-4\nweight = 2\n"));
  EXPECT_EQ(".in. 1,3-4 -> 2", entries(1));
}

struct KindCase {
  int side;
  const char* name;
  int result;
  int kind;
};

TEST(ValueMapKinds, PropertyNamesGetKindsFromTheirVariables) {
  const KindCase cases[] = {
      {kCriterionSide, "color", 0, kKindInteger},
      {kCriterionSide, "col", 0, kKindInteger},
      {kCriterionSide, "size", 0, kKindDistance},
      {kCriterionSide, "angle", 0, kKindReal},
      {kCriterionSide, "cellname", 0, kKindCellName},
      {kCriterionSide, "lname", 0, kKindLongName},
      {kCriterionSide, "envr_variable", 0, kKindIdentifierName},
      {kCriterionSide, "properties", 0, kKindInteger},
      {kCriterionSide, "tag_integer", 0, kKindInteger},
      {kCriterionSide, "colour", 57, -1},
      {kCriterionSide, "", 57, -1},
      {kAssignmentSide, "weight", 0, kKindInteger},
      {kAssignmentSide, "color", 0, kKindColor},
      {kAssignmentSide, "col", 0, kKindInteger},  // only the name as written picks a kind
      {kAssignmentSide, "pattern", 0, kKindShortNameAlnum},
      {kAssignmentSide, "style", 0, kKindLineStyle},
      {kAssignmentSide, "cls_name", 0, kKindShortName},
      {kAssignmentSide, "font_name", 0, kKindShortNameAlnum},
      {kAssignmentSide, "size", 0, kKindDistance},
      {kAssignmentSide, "properties", 58, -1},
      {kAssignmentSide, "wt", 58, -1},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    int kind = 99;
    EXPECT_EQ(c.result, property_value_kind(c.side, c.name, &kind));
    EXPECT_EQ(c.kind, kind);
  }
}

}  // namespace
