/*
 * Tests write_pen_table and write_pen_text together on feature tables built through the feature
 * model's functions. The fixture's write runs both translations and requires the in-memory text to
 * equal the file's bytes, with one origin per line feed, so every case checks that the two outputs
 * agree. Cases cover globals, value maps, the order blocks are walked in, ancestors' conditions
 * and tags, and the priorities differ flag. They also cover the Default Feature rule, the nesting
 * limit, open, write and close failures, and trees deep or wide enough to need a walk that does
 * not recurse.
 */
#include "translator/pen_table_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "translator/criterion_text.h"
#include "translator/test_support.h"

namespace {

// A table to fill and a file to write it to.
struct WriterTest : testing::Test {
  // The path holds the test's name, so each test writes its own file in the temp directory.
  void SetUp() override {
    ASSERT_EQ(kFtOk, create_feature_table(&table));
    path = testing::TempDir() + "pen_table_writer_test_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".tbl";
  }
  // Removes the written file and frees the table together with every feature added to it.
  void TearDown() override {
    std::remove(path.c_str());
    free_feature_table(table);
  }

  // Creates a named feature and appends it at the top level when parent is null, otherwise under
  // parent. The order of add calls sets the sibling order, which the walk writes in reverse.
  Feature* add(Feature* parent, const char* name) {
    Feature* feature = nullptr;
    EXPECT_EQ(kFtOk, create_feature(table, &feature));
    EXPECT_EQ(kFtOk, store_text(feature, kFieldName, name));
    if (parent == nullptr) {
      append_top_level_feature(table, feature);
    } else {
      append_child_feature(table, parent, feature);
    }
    return feature;
  }

  // Writes the table; returns the lines of the file. The translation into
  // memory must give the file's text, with one origin per line.
  std::vector<std::string> write(int expected_result = kPenTableOk) {
    // Both translations must report the same result, including 51 when writing stops early.
    EXPECT_EQ(expected_result, write_pen_table(table, path.c_str()));
    std::string text;
    std::vector<PenLineOrigin> origins;
    EXPECT_EQ(expected_result, write_pen_text(table, &text, &origins));
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, text);
    // Each written line ends in a line feed and gets one origin, so the two counts must match.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), origins.size());
    return lines_of_path(path);
  }

  // The feature comments of the written file, in file order.
  std::vector<std::string> comments() {
    // Keeps the lines starting with "! " (block comments and value map names) without that prefix,
    // in file order.
    std::vector<std::string> found;
    for (const std::string& line : write()) {
      if (line.rfind("! ", 0) == 0) found.push_back(line.substr(2));
    }
    return found;
  }

  FeatureTable* table = nullptr;
  std::string path;
};

// Builds roads (level .eq. 5, color 3) with its child major (weight in 2-4, tag name 't', weight
// 6), plus units and one substitution. Both features keep priority 0, so the priorities differ
// flag stays clear.
TEST_F(WriterTest, WorkedExample) {
  table->global_flags |= kGlobalUnitsStated | kGlobalUnitsValued | kGlobalAnyValue;
  store_text_cut(table->units, "inches");
  append_substitution(table, "'a'", "'b'");
  Feature* roads = add(nullptr, "roads");
  set_text_criterion(roads, kCritLevel, kOpEq, "5");
  set_text_assignment(roads, kAsgColor, "3");
  Feature* major = add(roads, "major");
  IndexSet weights{};
  set_index_range(&weights, 2, 4);
  set_set_criterion(major, kCritWeight, kOpIn, weights);
  set_tag_name(major, "'t'");
  set_integer_assignment(major, kAsgWeight, 6);

  EXPECT_EQ(kWorkedExampleLines, write());
  EXPECT_EQ(0u, table->global_flags & kGlobalPrioritiesDiffer);
}

// Without globals, substitutions, maps or features, write_all writes nothing and the file is
// empty.
TEST_F(WriterTest, EmptyTableGivesEmptyFile) {
  EXPECT_TRUE(write().empty());
}

// Units stated without a value writes no units line, and 2.5 and 0.125 print with five decimals.
// The map tests level and assigns color, so entry (.eq., 1, 4) gives an if line, "color = 4" and
// an endif.
TEST_F(WriterTest, GlobalsAndValueMaps) {
  table->global_flags |= kGlobalWeightBaseStated | kGlobalWeightBaseValued | kGlobalWeightDeltaStated |
                         kGlobalWeightDeltaValued | kGlobalUnitsStated;  // units stated without a value
  table->weight_base = 2.5;
  table->weight_delta = 0.125;
  ValueMap* map = nullptr;
  ASSERT_EQ(kFtOk, append_value_map(table, "levels", "level", "color", &map));
  append_value_map_entry(map, kOpEq, "1", "4");
  append_value_map_entry(map, kOpGt, "9", "5");
  EXPECT_EQ((std::vector<std::string>{
                "",
                "weight_base = 2.50000",
                "",
                "weight_delta = 0.12500",
                "",
                "! levels",
                "if (level .eq. 1) then",
                "    color = 4",
                "endif",
                "if (level .gt. 9) then",
                "    color = 5",
                "endif",
            }),
            write());
}

// R is the last top-level sibling and its block is written first.
TEST_F(WriterTest, LaterSiblingsAndChildrenComeFirst) {
  add(nullptr, "P");
  add(nullptr, "Q");
  add(nullptr, "R");
  EXPECT_EQ((std::vector<std::string>{"R", "Q", "P"}), comments());
}

// Trace: x, the deepest feature under A's first child, comes first, then A2, then A1. B's subtree
// (B1, then B) follows, and A comes last, after all its descendants and later siblings.
TEST_F(WriterTest, WalkOrderOfATree) {
  Feature* a = add(nullptr, "A");
  Feature* b = add(nullptr, "B");
  Feature* a1 = add(a, "A1");
  add(a, "A2");
  add(a1, "x");
  add(b, "B1");
  EXPECT_EQ((std::vector<std::string>{"A.A1.x", "A.A2", "A.A1", "B.B1", "B", "A"}), comments());
}

// A plotted feature with nothing set still writes ignore_element = .false. and stop. The empty
// first line comes from the leading line feed of its comment.
TEST_F(WriterTest, FeaturesOnlyStartWithTheFirstBlockComment) {
  add(nullptr, "only");
  const std::vector<std::string> lines = write();
  EXPECT_EQ((std::vector<std::string>{"", "! only", "ignore_element = .false.", "stop"}), lines);
}

// An ignored feature keeps its condition, but ignore_element = .true. replaces its color
// assignment; stop sits at level 1 and one endif closes the block.
TEST_F(WriterTest, IgnoredFeatureWritesOnlyIgnoreAndStop) {
  Feature* gone = add(nullptr, "gone");
  set_text_criterion(gone, kCritLevel, kOpEq, "2");
  set_text_assignment(gone, kAsgColor, "3");
  set_ignore(gone, true);
  EXPECT_EQ((std::vector<std::string>{"", "! gone", "if (level .eq. 2) then", "    ignore_element = .true.",
                                      "    stop", "endif"}),
            write());
}

// The child's criterion comes first, then the parent's in their fixed order (angle before level).
// Three conditions give level 3, and the endifs close from level 2 down to 0. Only the first block
// (p.c) is compared.
TEST_F(WriterTest, ConditionsIncludeTheAncestorsOwnFirst) {
  Feature* parent = add(nullptr, "p");
  set_text_criterion(parent, kCritLevel, kOpEq, "1");
  set_text_criterion(parent, kCritAngle, kOpEq, "0");
  Feature* child = add(parent, "c");
  set_text_criterion(child, kCritSize, kOpLt, "3");
  const std::vector<std::string> lines = write();
  const std::vector<std::string> expected = {
      "",
      "! p.c",
      "if (size .lt. 3) then",
      "    if (angle .eq. 0) then",
      "        if (level .eq. 1) then",
      "            ignore_element = .false.",
      "            stop",
      "        endif",
      "    endif",
      "endif",
  };
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(expected, std::vector<std::string>(lines.begin(), lines.begin() + expected.size()));
}

// For p.c, tag_name comes from the parent and tag_set from c itself. The resets keep the innermost
// condition's level: 4 blanks for p.c, none for p. The later sibling plain is written before p.
TEST_F(WriterTest, TagsComeFromTheNearestRecordAndAreReset) {
  Feature* parent = add(nullptr, "p");
  set_tag_name(parent, "'x'");
  Feature* child = add(parent, "c");
  set_tag_set(child, "'s'");
  set_text_criterion(child, kCritLevel, kOpEq, "1");
  add(nullptr, "plain");
  EXPECT_EQ((std::vector<std::string>{
                "", "! p.c", "tag_name = 'x'", "tag_set = 's'", "if (level .eq. 1) then",
                "    ignore_element = .false.", "    stop", "endif", "    tag_name = ''", "    tag_set = ''",
                "", "! plain", "ignore_element = .false.", "stop",
                "", "! p", "tag_name = 'x'", "ignore_element = .false.", "stop", "tag_name = ''",
            }),
            write());
}

// b's priority 7 differs from a's 0, so every plotted block writes a priority line, a's "priority
// = 0" included; the ignored c writes none. Writing again after b goes back to 0 clears the flag.
TEST_F(WriterTest, PrioritiesDifferFlagWritesEveryPlottedPriority) {
  Feature* a = add(nullptr, "a");
  Feature* b = add(a, "b");
  Feature* c = add(nullptr, "c");
  b->priority = 7;
  set_ignore(c, true);
  EXPECT_EQ((std::vector<std::string>{
                "", "! a.b", "ignore_element = .false.", "priority = 7", "stop",
                "", "! c", "ignore_element = .true.", "stop",
                "", "! a", "ignore_element = .false.", "priority = 0", "stop",
            }),
            write());
  EXPECT_NE(0u, table->global_flags & kGlobalPrioritiesDiffer);

  b->priority = 0;
  write();
  EXPECT_EQ(0u, table->global_flags & kGlobalPrioritiesDiffer);
}

// The silent top-level Default Feature writes no block, but the walk still reaches its child,
// whose dotted name starts with it.
TEST_F(WriterTest, SilentDefaultFeatureIsSkippedButItsChildrenAreNot) {
  Feature* fallback = add(nullptr, "Default Feature");
  add(fallback, "inner");
  EXPECT_EQ((std::vector<std::string>{"Default Feature.inner"}), comments());
}

// Each case gives the Default Feature one thing of its own: a nonzero priority, ignore, an
// assignment, or an environment setting; each must bring its block back. The table is rebuilt per
// case so changes do not add up.
TEST_F(WriterTest, DefaultFeatureThatSaysSomethingIsWritten) {
  struct Case {
    const char* what;
    void (*change)(Feature*);
  };
  const Case cases[] = {
      {"priority", [](Feature* f) { f->priority = 3; }},
      {"ignored", [](Feature* f) { set_ignore(f, true); }},
      {"color", [](Feature* f) { set_text_assignment(f, kAsgColor, "2"); }},
      {"environment", [](Feature* f) { store_envr_setting(f, "V", "'x'"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_feature_table(table);
    ASSERT_EQ(kFtOk, create_feature_table(&table));
    c.change(add(nullptr, "Default Feature"));
    EXPECT_EQ((std::vector<std::string>{"Default Feature"}), comments());
  }
}

// The rule compares the whole dotted name exactly, so "Default.Feature" and the lowercase "default
// feature" are both written.
TEST_F(WriterTest, OnlyTheTopLevelDefaultFeatureIsSpecial) {
  Feature* top = add(nullptr, "Default");
  add(top, "Feature");
  add(nullptr, "default feature");
  EXPECT_EQ((std::vector<std::string>{"Default.Feature", "default feature", "Default"}), comments());
}

// A chain of features each with one criterion, the deepest returned.
Feature* add_chain(WriterTest* test, int depth) {
  // Each link is a child of the one before, so the deepest block repeats one level criterion per
  // link: depth conditions in all.
  Feature* at = nullptr;
  for (int i = 0; i < depth; ++i) {
    at = test->add(at, "n");
    set_text_criterion(at, kCritLevel, kOpEq, "1");
  }
  return at;
}

// A chain of 100 conditions reaches level 100 exactly, which is allowed and prints nothing. The
// count matches only unindented "endif" lines, one per block over 100 blocks.
TEST_F(WriterTest, OneHundredNestedConditionsAreWritten) {
  add_chain(this, kMaxConditionDepth);
  testing::internal::CaptureStderr();
  const std::vector<std::string> lines = write(kPenTableOk);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(kMaxConditionDepth, std::count(lines.begin(), lines.end(), "endif"));
}

// The deepest block is written first: its empty line, its comment and all 101 conditions, the last
// at 400 blanks. Then writing stops with 51.
TEST_F(WriterTest, OneHundredAndOneNestedConditionsFail) {
  add_chain(this, kMaxConditionDepth + 1);
  testing::internal::CaptureStderr();
  const std::vector<std::string> lines = write(kNestingTooDeep);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("0de4804a")) << printed;
  // Comment, then all 101 conditions; nothing after them.
  ASSERT_EQ(2u + kMaxConditionDepth + 1, lines.size());
  EXPECT_EQ(std::string(kMaxConditionDepth * kIndentWidth, ' ') + "if (level .eq. 1) then", lines.back());
}

// The directory does not exist, so the open fails with result 6.
TEST_F(WriterTest, CannotOpenReportsAndWritesNothing) {
  path = testing::TempDir() + "no_such_directory_for_tabvet/out.tbl";
  testing::internal::CaptureStderr();
  EXPECT_EQ(kPenTableCannotOpen, write_pen_table(table, path.c_str()));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("0dee800a")) << printed;
}

// Writes to the full device fail for lack of space; the test is skipped where the device cannot be
// opened.
TEST_F(WriterTest, FailedWritesAreReported) {
  // The full device accepts the open and fails every flush.
  std::FILE* probe = std::fopen("/dev/full", "w");
  if (probe == nullptr) GTEST_SKIP() << "no full device";
  std::fclose(probe);
  // A small table fails only when the buffered text is flushed at close.
  add(nullptr, "small");
  testing::internal::CaptureStderr();
  // With the small table, neither the lines nor ferror show a failure; only fclose fails, so the
  // result is 11.
  EXPECT_EQ(kPenTableCannotClose, write_pen_table(table, "/dev/full"));
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("0dee804a")) << printed;
  EXPECT_EQ(std::string::npos, printed.find("0dee803a")) << printed;

  // A large one fails on a line: reported after the close.
  for (int i = 0; i < 2000; ++i) add(nullptr, "feature");
  testing::internal::CaptureStderr();
  EXPECT_EQ(kWriteFailed, write_pen_table(table, "/dev/full"));
  printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("0dee803a")) << printed;
}

// 100000 nested features are walked with the explicit stack; the deepest block comes first and
// fails at the nesting limit.
TEST_F(WriterTest, DeepChainIsWalkedWithoutExhaustingTheStack) {
  constexpr int kDepth = 100000;
  add_chain(this, kDepth);
  testing::internal::CaptureStderr();
  const std::vector<std::string> lines = write(kNestingTooDeep);
  testing::internal::GetCapturedStderr();
  // The deepest feature's block comes first and already passes the limit.
  ASSERT_GE(lines.size(), 2u);
  // The deepest comment is "! " plus 100000 n's joined by dots: 2 + 2 × 100000 − 1 characters.
  EXPECT_EQ(std::string::size_type{2} + 2 * kDepth - 1, lines[1].size());
}

TEST_F(WriterTest, ChainIsWrittenDeepestFirst) {
  constexpr int kDepth = 1000;
  Feature* at = nullptr;
  for (int i = 0; i < kDepth; ++i) at = add(at, "n");
  const std::vector<std::string> found = comments();
  ASSERT_EQ(static_cast<std::size_t>(kDepth), found.size());
  for (int i = 0; i < kDepth; ++i) {
    // The block at position i names a feature kDepth - i levels deep.
    ASSERT_EQ(static_cast<std::size_t>(2 * (kDepth - i) - 1), found[i].size()) << i;
  }
}

TEST_F(WriterTest, WideTableIsWrittenInWalkOrder) {
  constexpr int kWidth = 200000;
  // Only the first sibling has priority 1, so the flag is set and every block writes a priority
  // line.
  for (int i = 0; i < kWidth; ++i) add(nullptr, "f")->priority = i == 0 ? 1 : 0;
  store_text(table->last_feature, kFieldName, "last");
  const std::vector<std::string> lines = write();
  EXPECT_EQ(kWidth, std::count(lines.begin(), lines.end(), "stop"));
  ASSERT_GE(lines.size(), 2u);
  // The last sibling, renamed "last", is written first; the first sibling's block ends the file,
  // with its priority line just before its stop.
  EXPECT_EQ("! last", lines[1]);
  EXPECT_EQ("priority = 1", lines[lines.size() - 2]);
}

}  // namespace
