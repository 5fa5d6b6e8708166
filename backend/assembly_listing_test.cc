/*
 * Checks the exact bytes write_assembly_listing produces for small trees built from source text.
 * Each test compiles one snippet with test_tree's tree, lists it to a file, and compares the whole
 * file. Together the tests pin the tab counts of jumps, the numbering of labels in walk order, and
 * which pushes carry a name in parentheses.
 */
#include "backend/assembly_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/test_tree.h"

namespace {

using namespace test_tree;

class AssemblyListingTest : public WriterTest {
 protected:
  // Writes the listing to a file under the fixture's path, then reads it back through
  // commit_and_read, so each test sees the stream's final output.
  std::string listing_of(std::int32_t root) {
    std::string out = path("table.asm");
    write_assembly_listing(out.c_str(), root);
    return commit_and_read(out);
  }
};

TEST_F(AssemblyListingTest, AssignmentListsPushAndAssign) {
  EXPECT_EQ(listing_of(tree("weight = 3")), "\tpush_i\t\t3\n\tassign_i\t55\t(weight)\n");
}

// A plain if takes one label, label0, for the skip, and its jz uses two tabs because one_tab is
// false.
TEST_F(AssemblyListingTest, IfListsItsJumpWithTwoTabs) {
  EXPECT_EQ(listing_of(tree("if (level .eq. 5) then weight = 1 endif")),
            "\tpush_v_i\t26\t(level)\n"
            "\tpush_i\t\t5\n"
            "\teq_i\n"
            "\tjz\t\tlabel0\n"
            "\tpush_i\t\t1\n"
            "\tassign_i\t55\t(weight)\n"
            "label0:\n");
}

// The if-else takes label0 for the else and label1 for the end; only these two jumps print one
// tab. The real literal prints with six decimals, as 2.500000.
TEST_F(AssemblyListingTest, IfElseListsItsJumpsWithOneTab) {
  EXPECT_EQ(listing_of(tree("if (angle .ge. 2.5) then stop else stop endif")),
            "\tpush_v_r\t0\t(angle)\n"
            "\tpush_r\t\t2.500000\n"
            "\tge_r\n"
            "\tjz\tlabel0\n"
            "\thalt\n"
            "\tjmp\tlabel1\n"
            "label0:\n"
            "\thalt\n"
            "label1:\n");
}

// Labels are taken in visit order: the outer switch's end is label0, its first case's next label
// is label1, the inner switch's end is label2, and the inner case's next label is label3. A case
// value goes through constant_event, which sets no constant index, so no name follows the number.
TEST_F(AssemblyListingTest, NestedSwitchesNumberLabelsAsTheGeneratorDoes) {
  // A constant case value (mm) lists as a plain number.
  EXPECT_EQ(listing_of(tree("switch (level)\n"
                            "case mm ?\n"
                            "  switch (color)\n"
                            "  case 7 ?\n"
                            "    stop\n"
                            "  endswitch\n"
                            "default ?\n"
                            "  stop\n"
                            "endswitch")),
            "\tpush_v_i\t26\t(level)\n"
            "\tdup\n"
            "\tpush_i\t\t2\n"
            "\teq_i\n"
            "\tjz\t\tlabel1\n"
            "\tpush_v_i\t11\t(color)\n"
            "\tdup\n"
            "\tpush_i\t\t7\n"
            "\teq_i\n"
            "\tjz\t\tlabel3\n"
            "\thalt\n"
            "\tjmp\t\tlabel2\n"
            "label3:\n"
            "label2:\n"
            "\tpop\n"
            "\tjmp\t\tlabel0\n"
            "label1:\n"
            "\thalt\n"
            "\tjmp\t\tlabel0\n"
            "label0:\n"
            "\tpop\n");
}

// A .ni. test lists in_i, then its range and elements, then endl and not. A series push shows pool
// and index with no name.
TEST_F(AssemblyListingTest, ListsConstantsStringsSeriesAndOperators) {
  EXPECT_EQ(listing_of(tree("units = mm\n"
                            "pattern = 'ab' + 'cd'\n"
                            "color = (255, 0, 0)\n"
                            "if (level .ni. 10-12, 15 .or. -level .lt. 1) then stop endif")),
            "\tpush_i\t\t2\t(mm)\n"
            "\tassign_i\t59\t(units)\n"
            "\tpush_s\t\t2 0\t(ab)\n"
            "\tpush_s\t\t2 1\t(cd)\n"
            "\tcat_s\n"
            "\tassign_s\t36\t(pattern)\n"
            "\tpush_a\t\t0 0\n"
            "\tassign_a\t13\t(color)\n"
            "\tpush_v_i\t26\t(level)\n"
            "\tin_i\n"
            "\trange_i\n"
            "\tpush_i\t\t10\n"
            "\tpush_i\t\t12\n"
            "\tpush_i\t\t15\n"
            "\tendl\n"
            "\tnot\n"
            "\tpush_v_i\t26\t(level)\n"
            "\tneg_i\n"
            "\tpush_i\t\t1\n"
            "\tlt_i\n"
            "\tor\n"
            "\tjz\t\tlabel0\n"
            "\thalt\n"
            "label0:\n");
}

// The real case value 1.5 is converted at compile time in the wu context, listing as push_wu 150
// beside the selector's 100.
TEST_F(AssemblyListingTest, DistanceCaseValuesListInPositionalUnits) {
  EXPECT_EQ(listing_of(tree("switch (1:) case 1.5 ? stop endswitch")),
            "\tpush_wu\t\t100\n"
            "\tdup\n"
            "\tpush_wu\t\t150\n"
            "\teq_wu\n"
            "\tjz\t\tlabel1\n"
            "\thalt\n"
            "\tjmp\t\tlabel0\n"
            "label1:\n"
            "label0:\n"
            "\tpop\n");
}

}  // namespace
