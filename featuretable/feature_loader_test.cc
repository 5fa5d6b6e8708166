/*
 * Checks the feature table loader by loading small texts and comparing the loaded tree, globals,
 * substitutions and printed messages. The fixture builds message catalogs for the reader and file
 * facilities whose texts echo their arguments joined by '|'. It sends all message output to a
 * callback that appends to a static list, and it frees any loaded table in TearDown. Tests that
 * load twice free the first table and set the pointer to null in between, so TearDown never frees
 * a table twice.
 */
#include "featuretable/feature_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "featuretable/feature_messages.h"
#include "messages/messages.h"
#include "messages/test_catalog.h"
#include "translator/pen_table_writer.h"
#include "translator/test_support.h"

namespace {

constexpr std::uint16_t kReaderFacility = 0x5E4;
constexpr std::uint16_t kFileFacility = 0x5EE;

// Opens catalogs of the reader's and the file facility whose texts print
// their arguments joined by '|', and collects every message as
// "0de48012 3|Global Assignment|".
struct LoaderTest : testing::Test {
  // Static because collect is a plain function pointer with no object; the intptr_t argument is
  // registered as 0 and ignored.
  static inline std::vector<std::string> seen;
  std::vector<std::string> catalogs;
  FeatureTable* table = nullptr;

  static void collect(std::uint32_t number, char* text, std::intptr_t) {
    char id[16];
    // Eight lowercase hex digits and a space: kMsgUnexpectedLine (0x0DE48012) prints as "0de48012
    // " ahead of its text.
    std::snprintf(id, sizeof id, "%08x ", static_cast<unsigned>(number));
    seen.push_back(id + std::string(text));
  }

  // One "$1|$2|$3" message every 8 numbers from first to last inclusive. The reader range
  // 0x0DE4800A..0x0DE480DA gives (0xD0 / 8) + 1 = 27 entries, and the file range gives 13.
  static std::vector<test_catalog::Message> texts(std::uint32_t first, std::uint32_t last) {
    std::vector<test_catalog::Message> messages;
    for (std::uint32_t number = first; number <= last; number += 8)
      messages.push_back({number, "$1|$2|$3"});
    return messages;
  }

  void SetUp() override {
    // The lock is set up before any catalog is opened and torn down last in TearDown.
    message_lock_init();
    seen.clear();
    catalogs.push_back(test_catalog::write(
        "loader_reader.msg", test_catalog::build(kReaderFacility, texts(0x0DE4800A, 0x0DE480DA))));
    catalogs.push_back(test_catalog::write(
        "loader_file.msg", test_catalog::build(kFileFacility, texts(0x0DEE800A, 0x0DEE806A))));
    // ASSERT in SetUp stops the test when a catalog cannot be opened, so no case runs without its
    // message texts.
    for (const std::string& path : catalogs)
      ASSERT_EQ(open_message_file(path.c_str()), kMsgOk);
    set_output_callback(collect, 0);
  }

  void TearDown() override {
    if (table != nullptr)
      free_feature_table(table);
    for (const std::string& path : catalogs)
      close_message_file(path.c_str());
    message_lock_term();
  }

  // Loads text as the feature table file loader_case.ft.
  int load(const std::string& text) {
    // The loader leaves table null on every result but kLoadOk, which the error tests check.
    return load_feature_table_text("loader_case.ft", text.data(), text.size(), &table);
  }
};

// Covers a comment line, a global, a substitution whose replace text is on the next line, and a
// child linked to its parent by the dotted name roads.major.
constexpr const char* kExample =
    "MR_FETBL\n"
    "! roads of the county\n"
    "global:\n"
    "units = inches\n"
    "csub: 'a'\n"
    "'b'\n"
    "name: roads\n"
    "def:\n"
    "level .eq. 5\n"
    "sym:\n"
    "color = 3\n"
    "name: roads.major\n"
    "defasg:\n"
    "tag_name = 't'\n"
    "def: weight .in. 2-4\n"
    "sym: weight = 6\n";

TEST_F(LoaderTest, ExampleLoadsIntoItsTree) {
  // A good load prints nothing, so any message in seen is a failure.
  ASSERT_EQ(load(kExample), kLoadOk);
  EXPECT_TRUE(seen.empty());
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->units, "inches");
  ASSERT_EQ(table->substitutions.size(), 1u);
  EXPECT_EQ(table->substitutions[0].find, "'a'");
  EXPECT_EQ(table->substitutions[0].replace, "'b'");
  EXPECT_TRUE(table->value_maps.empty());
  EXPECT_EQ(table->feature_count, 2u);
  Feature* roads = table->first_feature;
  ASSERT_NE(roads, nullptr);
  EXPECT_STREQ(feature_name(roads), "roads");
  EXPECT_EQ(roads->next_sibling, nullptr);
  ASSERT_NE(roads->first_child, nullptr);
  EXPECT_STREQ(feature_name(roads->first_child), "major");
  EXPECT_EQ(roads->first_child->parent, roads);
  EXPECT_TRUE(is_plotted(roads));
  EXPECT_TRUE(is_plotted(roads->first_child));
}

TEST_F(LoaderTest, ExampleTranslatesIntoItsPenTable) {
  ASSERT_EQ(load(kExample), kLoadOk);
  std::string path = testing::TempDir() + "loader_example.pt";
  ASSERT_EQ(write_pen_table(table, path.c_str()), 0);
  // The written pen table must match the shared expected lines from translator test support.
  EXPECT_EQ(lines_of_path(path), kWorkedExampleLines);
  std::remove(path.c_str());
}

TEST_F(LoaderTest, MagicIsTheFirstEightBytes) {
  // Only the first eight bytes are compared, so text after the magic on its line is accepted.
  EXPECT_EQ(load("MR_FETBL and more on the line\nname: a\ndef: level .eq. 1\nsym:\n"), kLoadOk);
  free_feature_table(table);
  table = nullptr;
  // A seven-byte prefix and an empty text both fail with one kMsgNotFeatureTable message, and that
  // message names the expected magic.
  for (const char* text : {"MR_FETB\nname: a\n", ""}) {
    seen.clear();
    EXPECT_EQ(load(text), kLoadNotFeatureTable);
    EXPECT_EQ(table, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(0, 9), "0de480a2 ");
    EXPECT_NE(seen[0].find("|MR_FETBL|"), std::string::npos) << seen[0];
  }
}

// Loads that end with the error result, with the messages they print.
TEST_F(LoaderTest, ErrorsAreReportedWithTheirLines) {
  // Each case fixes the load result and the exact, ordered list of messages printed.
  struct Case {
    const char* name;
    const char* text;
    int result;
    std::vector<std::string> messages;
  } cases[] = {
      {"only the magic", "MR_FETBL\n", kLoadErrors, {"0de4800a ||"}},
      {"text before any section", "MR_FETBL\nhello\nname: a\ndef: level .eq. 1\nsym:\n", kLoadErrors,
       {"0de48012 2|Global Assignment|"}},
      {"empty global block", "MR_FETBL\nglobal:\nname: a\ndef: level .eq. 1\nsym:\n", kLoadErrors,
       {"0de4801a 2|globals|"}},
      {"global line without equals", "MR_FETBL\nglobal:\nunits inches\nweight_base = 1\n",
       kLoadErrors, {"0de4802a 3|global|"}},
      {"unknown global", "MR_FETBL\nglobal:\nweight_base = 1\nWeight_delta = 2\n", kLoadErrors,
       {"0de48022 4|Weight_delta|global assignment"}},
      {"weight base that is no number", "MR_FETBL\nglobal:\nweight_base = abc\nunits = ft\n",
       kLoadErrors, {"0de48052 3|abc|weight_base"}},
      {"unit that matches no name", "MR_FETBL\nglobal: weight_base = 1\nunits = meters\n",
       kLoadErrors, {}},
      {"parent of the first feature", "MR_FETBL\nname: a.b\ndef: level .eq. 1\nsym:\n", kLoadErrors,
       {"0de4803a a|a.b|"}},
      {"missing parent", "MR_FETBL\nname: a\ndef: level .eq. 1\nsym:\nname: x.b\ndef: level .eq. 2\nsym:\n",
       kLoadErrors, {"0de4803a x|x|"}},
      {"definitions without a criterion",
       "MR_FETBL\nname: a\ndef:\nsym:\ncolor = 3\nname: b\ndef: level .eq. 2\nsym:\n", kLoadErrors,
       {"0de4801a 3|definitions|"}},
      {"end of file before a name line", "MR_FETBL\nname:\n", kLoadErrors,
       {"0de48032 2|name:|", "0de4800a ||"}},
      {"second name line", "MR_FETBL\nname: a\nb\ndef: level .eq. 1\nsym:\n", kLoadErrors,
       {"0de48012 3|Feature Name|"}},
      {"end of file in the definitions", "MR_FETBL\nname: a\ndef:\n", kLoadErrors,
       {"0de4801a 3|definitions|", "0de4800a ||"}},
      // The definitions run to the next "sym:" line, so a last feature
      // without one ends the file inside its definitions.
      {"last feature without symbology", "MR_FETBL\nname: a\ndef: level .eq. 1\n", kLoadErrors,
       {"0de4800a ||"}},
  };
  for (const Case& c : cases) {
    // Cleared per case so each case sees only its own messages.
    seen.clear();
    EXPECT_EQ(load(c.text), c.result) << c.name;
    // Every error case must also leave no table behind.
    EXPECT_EQ(table, nullptr) << c.name;
    EXPECT_EQ(seen, c.messages) << c.name;
  }
}

TEST_F(LoaderTest, GlobalsAndUnits) {
  // Spaces around '=' are optional, and the units text keeps its case as written.
  ASSERT_EQ(load("MR_FETBL\nglobal: weight_base = 2.5\nweight_delta=0.25\nunits = In\n"), kLoadOk);
  EXPECT_DOUBLE_EQ(table->weight_base, 2.5);
  EXPECT_DOUBLE_EQ(table->weight_delta, 0.25);
  EXPECT_STREQ(table->units, "In");
  // A table with only a global section loads with zero features.
  EXPECT_EQ(table->feature_count, 0u);
  free_feature_table(table);
  table = nullptr;
  ASSERT_EQ(load("MR_FETBL\nglobal:\nunits = inch\nunits = m\n"), kLoadOk);
  EXPECT_STREQ(table->units, "m");  // a global set twice keeps the last value
}

TEST_F(LoaderTest, SubstitutionWithoutReplaceAtTheEndIsDropped) {
  // The trailing csub with no replace line is dropped without a message, leaving only the x/y
  // pair.
  ASSERT_EQ(load("MR_FETBL\ncsub: 'x'\n'y'\ncsub: 'a'\n"), kLoadOk);
  EXPECT_TRUE(seen.empty());
  ASSERT_EQ(table->substitutions.size(), 1u);
  EXPECT_EQ(table->substitutions[0].find, "'x'");
}

TEST_F(LoaderTest, LastOfSameNamedSiblingsTakesTheChild) {
  // Two top-level features share the name a; the dotted child name is resolved to the later one.
  ASSERT_EQ(load("MR_FETBL\n"
                 "name: a\ndef: level .eq. 1\nsym:\n"
                 "name: a\ndef: level .eq. 2\nsym:\n"
                 "name: a.b\ndef: level .eq. 3\nsym:\n"),
            kLoadOk);
  Feature* first = table->first_feature;
  ASSERT_NE(first, nullptr);
  Feature* second = first->next_sibling;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->first_child, nullptr);
  ASSERT_NE(second->first_child, nullptr);
  EXPECT_STREQ(feature_name(second->first_child), "b");
  // The dropped link to the first a still counts all three features.
  EXPECT_EQ(table->feature_count, 3u);
}

TEST_F(LoaderTest, DroppedBlockLeavesTheRestLoading) {
  // The bad block is dropped; the next one still links, the load fails.
  EXPECT_EQ(load("MR_FETBL\n"
                 "name: a\ndef: level .eq. 1\n"
                 "name: bad\ndef: nonsense .eq. 1\n"
                 "name: c\ndef: level .eq. 3\n"),
            kLoadErrors);
  // Messages are printed, but the test does not pin their text.
  EXPECT_FALSE(seen.empty());
}

TEST_F(LoaderTest, CarriageReturnsDoNotReachTheValues) {
  // Lines end in CR LF; the CR must be stripped before values and names are stored.
  ASSERT_EQ(load("MR_FETBL\r\nglobal:\r\nunits = ft\r\nname: roads\r\ndef: level .eq. 5\r\n"
                 "sym: color = 3\r\n"),
            kLoadOk);
  EXPECT_STREQ(table->units, "ft");
  ASSERT_NE(table->first_feature, nullptr);
  EXPECT_STREQ(feature_name(table->first_feature), "roads");
}

TEST_F(LoaderTest, ManySiblingsEachFindTheirOwnParent) {
  // Enough features to grow the index of linked names several times; names
  // shared by children of different parents must not mix.
  constexpr int kParents = 300;
  // Children are named after every parent is loaded, and grandchildren after every child, so each
  // link needs a lookup of an earlier feature.
  std::string text = "MR_FETBL\n";
  for (int i = 0; i < kParents; ++i)
    text += "name: p" + std::to_string(i) + "\ndef: level .eq. 1\nsym:\n";
  for (int i = 0; i < kParents; ++i)
    text += "name: p" + std::to_string(i) + ".x\ndef: level .eq. 2\nsym:\n";
  for (int i = 0; i < kParents; ++i)
    text += "name: p" + std::to_string(i) + ".x.leaf" + std::to_string(i) + "\ndef: level .eq. 3\nsym:\n";
  ASSERT_EQ(load(text), kLoadOk);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(table->feature_count, 3u * kParents);
  int i = 0;
  // Walks the top-level list in file order, so i matches the index used when the name was written.
  for (const Feature* parent = table->first_feature; parent != nullptr; parent = parent->next_sibling, ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(feature_name(parent), "p" + std::to_string(i));
    const Feature* x = parent->first_child;
    ASSERT_NE(x, nullptr);
    // Each parent has exactly one x child and each x exactly one leaf, so no child was linked
    // under another parent's x.
    EXPECT_EQ(x->next_sibling, nullptr);
    ASSERT_NE(x->first_child, nullptr);
    EXPECT_EQ(feature_name(x->first_child), "leaf" + std::to_string(i));
    EXPECT_EQ(x->first_child->next_sibling, nullptr);
  }
  // Confirms that all 300 parents are reached and no extra top-level feature was made.
  EXPECT_EQ(i, kParents);
}

}  // namespace
