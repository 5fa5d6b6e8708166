#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

// Fills bytes [from, to) of the block with a pattern that names each offset.
void fill(const LargeBlock& block, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) block.base[i] = static_cast<char>(i * 7 + 3);
}

bool holds_pattern(const LargeBlock& block, std::size_t to) {
  for (std::size_t i = 0; i < to; ++i) {
    if (block.base[i] != static_cast<char>(i * 7 + 3))
      return false;
  }
  return true;
}

TEST(LargeBlock, GrowsInPlaceWithinItsReservation) {
  LargeBlock block;
  ASSERT_TRUE(large_block_reserve(&block, 64 * kMB));
  ASSERT_TRUE(large_block_grow(&block, 100));
  char* base = block.base;
  EXPECT_GE(block.committed, 100u);
  fill(block, 0, 100);
  // Across the small zone into whole large pages: the same address, the
  // contents kept, the new bytes zero.
  ASSERT_TRUE(large_block_grow(&block, 9 * kMB + 5));
  EXPECT_EQ(block.base, base);
  EXPECT_GE(block.committed, 9 * kMB + 5);
  EXPECT_LE(block.committed, block.reserved);
  EXPECT_TRUE(holds_pattern(block, 100));
  EXPECT_EQ(block.base[100], 0);
  EXPECT_EQ(block.base[9 * kMB + 4], 0);
  fill(block, 0, 9 * kMB + 5);
  EXPECT_TRUE(holds_pattern(block, 9 * kMB + 5));
  large_block_free(&block);
  EXPECT_EQ(block.base, nullptr);
  EXPECT_EQ(block.committed, 0u);
}

TEST(LargeBlock, MovesWithItsContentsWhenTheReservationRunsOut) {
  LargeBlock block;
  ASSERT_TRUE(large_block_reserve(&block, 1));
  std::size_t first_reserve = block.reserved;
  ASSERT_TRUE(large_block_grow(&block, first_reserve));
  fill(block, 0, first_reserve);
  ASSERT_TRUE(large_block_grow(&block, first_reserve + 1));
  EXPECT_GT(block.reserved, first_reserve);
  EXPECT_GE(block.committed, first_reserve + 1);
  EXPECT_TRUE(holds_pattern(block, first_reserve));
  EXPECT_EQ(block.base[first_reserve], 0);
  large_block_free(&block);
}

TEST(LargeBlock, EmptyBlockReservesOnFirstGrowth) {
  LargeBlock block;
  EXPECT_TRUE(large_block_grow(&block, 0));  // nothing asked, nothing needed
  EXPECT_EQ(block.base, nullptr);
  ASSERT_TRUE(large_block_grow(&block, 1000));
  ASSERT_NE(block.base, nullptr);
  EXPECT_GE(block.reserved, block.committed);
  block.base[999] = 'x';
  large_block_free(&block);
  large_block_free(&block);  // freeing an empty block is harmless
}

TEST(LargeBlock, ExpectedLargeBlockIsLaidOutInLargePagesFromItsStart) {
  // A block of unknown size keeps its first megabytes in small steps; one
  // expected to be large commits whole large pages from the start. Either way
  // the contents survive its growth.
  LargeBlock small_first;
  ASSERT_TRUE(large_block_grow(&small_first, 100));
  EXPECT_LT(small_first.committed, 2 * kMB);
  LargeBlock large;
  large_block_expect(&large, 64 * kMB);
  ASSERT_TRUE(large_block_grow(&large, 100));
  EXPECT_EQ(large.committed % (2 * kMB), 0u);
  fill(large, 0, 100);
  ASSERT_TRUE(large_block_grow(&large, 5 * kMB));
  EXPECT_TRUE(holds_pattern(large, 100));
  large_block_free(&small_first);
  large_block_free(&large);
  EXPECT_EQ(large.expected, 0u);  // a freed block forgets what it expected
}

TEST(LargeBlock, LargePagesFromTheStartForLargeOrAtOnceBlocksOnly) {
  // A block starts in small steps, so a small table's memory stays small,
  // unless it is expected to pass a large page and a half or its first grow
  // asks for a megabyte at once; then its first commit is whole large pages,
  // and its later growth keeps to them.
  struct Case {
    std::size_t expected;
    std::size_t first_grow;
    bool large_from_start;
  };
  const Case cases[] = {
      {0, 100, false},           {2 * kMB, 100, false},       {3 * kMB - 1, 100, false},
      {3 * kMB, 100, true},      {64 * kMB, 100, true},       {0, kMB - 1, false},
      {0, kMB, true},            {0, 3 * kMB, true},
  };
  for (const Case& c : cases) {
    LargeBlock block;
    large_block_expect(&block, c.expected);
    ASSERT_TRUE(large_block_grow(&block, c.first_grow));
    ASSERT_TRUE(large_block_grow(&block, block.committed + 1));
    if (c.large_from_start) {
      EXPECT_EQ(block.committed % (2 * kMB), 0u) << c.expected << " " << c.first_grow;
    } else {
      EXPECT_LT(block.committed, 2 * kMB) << c.expected << " " << c.first_grow;
    }
    large_block_free(&block);
  }
}

TEST(LargeBlock, DiscardKeepsWhatLiesOutsideItsWholeLargePages) {
  LargeBlock block;
  large_block_expect(&block, 16 * kMB);
  ASSERT_TRUE(large_block_grow(&block, 8 * kMB));
  fill(block, 0, 8 * kMB);
  // Less than a whole large page: nothing is given back.
  large_block_discard(&block, 1, 2 * kMB + 5);
  EXPECT_TRUE(holds_pattern(block, 8 * kMB));
  // The pages of the first 5 MB go; what follows them stays, and the block
  // keeps its size and still grows.
  large_block_discard(&block, 0, 5 * kMB);
  for (std::size_t i = 4 * kMB; i < 8 * kMB; ++i)
    ASSERT_EQ(block.base[i], static_cast<char>(i * 7 + 3)) << i;
  EXPECT_GE(block.committed, 8 * kMB);
  ASSERT_TRUE(large_block_grow(&block, 12 * kMB));
  EXPECT_EQ(block.base[8 * kMB - 1], static_cast<char>((8 * kMB - 1) * 7 + 3));
  large_block_discard(&block, 0, 100 * kMB);  // past the end: only what is committed
  large_block_free(&block);
  LargeBlock empty;
  large_block_discard(&empty, 0, kMB);  // an empty block has nothing to give
  EXPECT_EQ(empty.base, nullptr);
}

TEST(LargeBlock, RefusesWhatCannotBeHad) {
  LargeBlock block;
  EXPECT_FALSE(large_block_reserve(&block, 0));
  EXPECT_FALSE(large_block_grow(&block, SIZE_MAX / 2));
  EXPECT_EQ(block.base, nullptr);
  ASSERT_TRUE(large_block_reserve(&block, kMB));
  EXPECT_FALSE(large_block_reserve(&block, kMB));  // already reserved
  ASSERT_TRUE(large_block_grow(&block, 10));
  block.base[0] = 'k';
  EXPECT_FALSE(large_block_grow(&block, SIZE_MAX / 2));
  EXPECT_EQ(block.base[0], 'k');  // a refused growth leaves the block as it was
  large_block_free(&block);
}

}  // namespace
