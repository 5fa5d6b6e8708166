#include "backend/structure_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/test_tree.h"

namespace {

using namespace test_tree;

class StructureListingTest : public WriterTest {
 protected:
  std::string listing_of(std::int32_t root) {
    std::string out = path("table.str");
    write_structure_listing(out.c_str(), root);
    return commit_and_read(out);
  }
};

TEST_F(StructureListingTest, AssignmentInTheRootBlock) {
  begin();
  lval("weight");
  num(1);
  node(NodeKind::Assign);
  EXPECT_EQ(listing_of(finish()), "{\n    (lval weight) = (int 1);\n}\n");
}

TEST_F(StructureListingTest, IfConditionIsPostfixAndItsBlockIndented) {
  begin();
  var("level");
  num(5);
  node(NodeKind::BinaryOp, Op::Eq);
  begin();
  lval("weight");
  num(1);
  node(NodeKind::Assign);
  block();
  node(NodeKind::If);
  EXPECT_EQ(listing_of(finish()),
            "{\n"
            "    IF ((var level)(int 5) == )\n"
            "    {\n"
            "        (lval weight) = (int 1);\n"
            "    }\n"
            "}\n");
}

TEST_F(StructureListingTest, ElseSwitchCaseDefaultAndStop) {
  begin();
  var("level");
  begin_values();
  num(1);
  num(3);
  values();
  node(NodeKind::ListOp, Op::In);
  begin();
  node(NodeKind::Stop);
  block();
  begin();
  var("angle");
  begin();
  num(1);
  num(4);
  node(NodeKind::BinaryOp, Op::Range);
  begin();
  node(NodeKind::Stop);
  block();
  node(NodeKind::Case);
  begin();
  lval("pattern");
  str("\\101", 2);
  node(NodeKind::Assign);
  block();
  node(NodeKind::Default);
  block();
  node(NodeKind::Switch);
  block();
  node(NodeKind::IfElse);
  lval("color");
  series3(255, 0, 0);
  node(NodeKind::Assign);
  lval("weight");
  var("level");
  node(NodeKind::UnaryOp, Op::Negate);
  real(0.5);
  wu(120);
  node(NodeKind::BinaryOp, Op::Multiply);
  node(NodeKind::BinaryOp, Op::Add);
  node(NodeKind::Assign);
  lval("units");
  cons("mm");
  node(NodeKind::Assign);
  EXPECT_EQ(listing_of(finish()),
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
  constexpr int kTerms = 1000000;
  begin();
  lval("weight");
  var("level");
  for (int i = 1; i < kTerms; ++i)
    num(1);
  // Right-nested: level + (1 + (1 + ...)).
  for (int i = 1; i < kTerms; ++i)
    node(NodeKind::BinaryOp, Op::Add);
  node(NodeKind::Assign);
  std::string listing = listing_of(finish());
  std::string head = "{\n    (lval weight) = (var level)(int 1)(int 1)";
  // All the leaves come first, then every operator.
  std::string tail = " +  +  + ;\n}\n";
  ASSERT_GT(listing.size(), head.size() + tail.size());
  EXPECT_EQ(listing.compare(0, head.size(), head), 0);
  EXPECT_EQ(listing.compare(listing.size() - tail.size(), tail.size(), tail), 0);
  // Every further term adds its leaf and one operator text.
  std::size_t per_term = std::string("(int 1)").size() + std::string(" + ").size();
  EXPECT_EQ(listing.size(),
            std::string("{\n    (lval weight) = (var level);\n}\n").size() + (kTerms - 1) * per_term);
}

}  // namespace
