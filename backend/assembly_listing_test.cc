#include "backend/assembly_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/test_tree.h"

namespace {

using namespace test_tree;

class AssemblyListingTest : public WriterTest {
 protected:
  std::string listing_of(std::int32_t root) {
    std::string out = path("table.asm");
    write_assembly_listing(out.c_str(), root);
    return commit_and_read(out);
  }
};

void stop_block() {
  begin();
  node(NodeKind::Stop);
  block();
}

TEST_F(AssemblyListingTest, AssignmentListsPushAndAssign) {
  begin();
  lval("weight");
  num(3);
  node(NodeKind::Assign);
  EXPECT_EQ(listing_of(finish()), "\tpush_i\t\t3\n\tassign_i\t55\t(weight)\n");
}

TEST_F(AssemblyListingTest, IfListsItsJumpWithTwoTabs) {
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
            "\tpush_v_i\t26\t(level)\n"
            "\tpush_i\t\t5\n"
            "\teq_i\n"
            "\tjz\t\tlabel0\n"
            "\tpush_i\t\t1\n"
            "\tassign_i\t55\t(weight)\n"
            "label0:\n");
}

TEST_F(AssemblyListingTest, IfElseListsItsJumpsWithOneTab) {
  begin();
  var("angle");
  real(2.5);
  node(NodeKind::BinaryOp, Op::Ge);
  stop_block();
  stop_block();
  node(NodeKind::IfElse);
  EXPECT_EQ(listing_of(finish()),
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

TEST_F(AssemblyListingTest, NestedSwitchesNumberLabelsAsTheGeneratorDoes) {
  begin();
  var("level");
  begin();
  cons("mm");  // a constant case value lists as a plain number
  begin();
  var("color");
  begin();
  num(7);
  stop_block();
  node(NodeKind::Case);
  block();
  node(NodeKind::Switch);
  block();
  node(NodeKind::Case);
  begin();
  node(NodeKind::Stop);
  block();
  node(NodeKind::Default);
  block();
  node(NodeKind::Switch);
  EXPECT_EQ(listing_of(finish()),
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

TEST_F(AssemblyListingTest, ListsConstantsStringsSeriesAndOperators) {
  begin();
  lval("units");
  cons("mm");
  node(NodeKind::Assign);
  lval("pattern");
  str("ab", 2);
  str("cd", 2);
  node(NodeKind::BinaryOp, Op::Add);
  node(NodeKind::Assign);
  lval("color");
  series3(255, 0, 0);
  node(NodeKind::Assign);
  var("level");
  begin_values();
  num(10);
  num(12);
  node(NodeKind::BinaryOp, Op::Range);
  num(15);
  values();
  node(NodeKind::ListOp, Op::Ni);
  var("level");
  node(NodeKind::UnaryOp, Op::Negate);
  num(1);
  node(NodeKind::BinaryOp, Op::Lt);
  node(NodeKind::BinaryOp, Op::Or);
  stop_block();
  node(NodeKind::If);
  EXPECT_EQ(listing_of(finish()),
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

TEST_F(AssemblyListingTest, DistanceCaseValuesListInPositionalUnits) {
  begin();
  wu(100);
  begin();
  real(1.5);
  stop_block();
  node(NodeKind::Case);
  block();
  node(NodeKind::Switch);
  EXPECT_EQ(listing_of(finish()),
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
