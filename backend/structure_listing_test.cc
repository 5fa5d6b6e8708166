/*
 * Tests the structure listing writer end to end. Each test analyses a small pen table with tree(),
 * writes its listing into the fixture's scratch directory, commits the outputs and compares the
 * whole file text. The expected texts show statements indented four spaces per nesting level, and
 * expressions in postfix order with tagged leaves. The last test lists a million-term sum to show
 * that a deep left chain is listed without recursion.
 */
#include "backend/structure_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/test_tree.h"

namespace {

using namespace test_tree;

// Inherits WriterTest's fresh compile and per-test scratch directory, so each test's table.str is
// its own.
class StructureListingTest : public WriterTest {
 protected:
  // The listing is read only after commit_and_read commits the outputs, as a run does after its
  // last writer.
  std::string listing_of(std::int32_t root) {
    std::string out = path("table.str");
    write_structure_listing(out.c_str(), root);
    return commit_and_read(out);
  }
};

TEST_F(StructureListingTest, AssignmentInTheRootBlock) {
  // The root block's braces stand at depth 0 and its assignment one level in: the indent, then
  // target, " = ", value and ";\n".
  EXPECT_EQ(listing_of(tree("weight = 1")), "{\n    (lval weight) = (int 1);\n}\n");
}

TEST_F(StructureListingTest, IfConditionIsPostfixAndItsBlockIndented) {
  EXPECT_EQ(listing_of(tree("if (level .eq. 5) then weight = 1 endif")),
            "{\n"
            "    IF ((var level)(int 5) == )\n"
            "    {\n"
            "        (lval weight) = (int 1);\n"
            "    }\n"
            "}\n");
}

// The value list writes " [" before its members and "] " after them, so two blanks come before "
// IN ". Negation follows its operand, as in "(var level) - ".
TEST_F(StructureListingTest, ElseSwitchCaseDefaultAndStop) {
  // 1:2: is 1 master unit and 2 sub-units, 120 positional units.
  EXPECT_EQ(listing_of(tree("if (level .in. 1, 3) then\n"
                            "  stop\n"
                            "else\n"
                            "  switch (angle)\n"
                            "  case 1-4 ?\n"
                            "    stop\n"
                            "  default ?\n"
                            "    pattern = '\\101'\n"
                            "  endswitch\n"
                            "endif\n"
                            "color = (255, 0, 0)\n"
                            "weight = -level + 0.5 * 1:2:\n"
                            "units = mm\n")),
            "{\n"
            "    IF ((var level) [(int 1)(int 3)]  IN )\n"
            "    {\n"
            "        STOP\n"
            "    }\n"
            "    ELSE\n"
            "    {\n"
            "        SWITCH ((var angle))\n"
            "        {\n"
            "            CASE (int 1)(int 4) .. :\n"
            "            {\n"
            "                STOP\n"
            "            }\n"
            "            DEFAULT:\n"
            "            {\n"
            "                (lval pattern) = (string \\101);\n"
            "            }\n"
            "        }\n"
            "    }\n"
            "    (lval color) = (series 255.000000 0.000000 0.000000);\n"
            "    (lval weight) = (var level) - (real 0.500000)(wu 120) *  + ;\n"
            "    (lval units) = (const mm);\n"
            "}\n");
}

TEST_F(StructureListingTest, DeepTreeIsListedWithoutRecursion) {
  // weight = level + 1 + ... + 1: a left-deep chain as long as the sum.
  constexpr int kTerms = 1000000;
  std::string source = "weight = level";
  for (int i = 1; i < kTerms; ++i) source += " + 1";
  std::string listing = listing_of(tree(source));
  // Postfix: each further term lists its leaf and then its operator.
  std::string expected = "{\n    (lval weight) = (var level)";
  for (int i = 1; i < kTerms; ++i) expected += "(int 1) + ";
  expected += ";\n}\n";
  tree_text::expect_long_text(listing, expected);
}

}  // namespace
