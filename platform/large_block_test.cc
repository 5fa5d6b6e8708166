#include "platform/large_block.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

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

// The address space the process holds, as the kernel counts it against
// RLIMIT_AS; 0 when it cannot be read.
std::size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0)
      return std::stoull(line.substr(sizeof "VmSize:" - 1)) * 1024;  // given in kB
  }
  return 0;
}

// Runs body in a child process whose address space may grow by only budget
// bytes beyond what it holds when it starts, as under `ulimit -v`. Returns
// what body returned, empty when all went as it should, or why the child
// could not run it.
std::string under_address_limit(std::size_t budget, std::string (*body)()) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0)
    return "no pipe to the child";
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::size_t in_use = address_space_in_use();
    rlimit limit = {in_use + budget, in_use + budget};
    std::string result = in_use == 0                             ? "VmSize unreadable"
                         : setrlimit(RLIMIT_AS, &limit) != 0 ? "the limit was refused"
                                                             : body();
    bool sent = write(pipe_ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    _exit(sent ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string result;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child)
    return "no child";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended abnormally (status " + std::to_string(status) + "): " + result;
  return result;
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

TEST(LargeBlock, ExpectationSizesTheRangeSoGrowthStaysInPlace) {
  // A block of unknown size takes a small range; told its expected size,
  // before its first grow or after it, it holds that much in one range (a
  // young block moves there with its contents), and grows to it in place.
  for (bool grow_first : {false, true}) {
    LargeBlock block;
    if (grow_first) {
      ASSERT_TRUE(large_block_grow(&block, 100));
      EXPECT_LT(block.reserved, 64 * kMB);
      fill(block, 0, 100);
    }
    large_block_expect(&block, 64 * kMB);
    EXPECT_EQ(block.expected, 64 * kMB);
    ASSERT_TRUE(large_block_grow(&block, 100));
    EXPECT_GE(block.reserved, 64 * kMB + 32 * kMB) << grow_first;  // with headroom
    if (grow_first) {
      EXPECT_TRUE(holds_pattern(block, 100));
    }
    char* base = block.base;
    ASSERT_TRUE(large_block_grow(&block, 90 * kMB));
    EXPECT_EQ(block.base, base) << grow_first;
    EXPECT_EQ(block.base[90 * kMB - 1], 0);
    large_block_free(&block);
  }
}

TEST(LargeBlock, MoveKeepsContentsInSmallAndLargePages) {
  // A block that outgrows its range moves with what it holds, whether it
  // started in small pages (its first megabytes kept apart from the large
  // pages beyond) or in large pages; after the move it grows in place again.
  struct Case {
    std::size_t expected;  // 0: small pages first
    std::size_t filled;    // bytes written before the move
  };
  const Case cases[] = {{0, kMB}, {0, 6 * kMB}, {64 * kMB, kMB}, {64 * kMB, 6 * kMB}};
  for (const Case& c : cases) {
    LargeBlock block;
    large_block_expect(&block, c.expected);
    ASSERT_TRUE(large_block_reserve(&block, c.filled));
    ASSERT_TRUE(large_block_grow(&block, 100));  // decides the pages of its start
    ASSERT_TRUE(large_block_grow(&block, c.filled));
    EXPECT_EQ(block.large_start, c.expected > 0);
    fill(block, 0, c.filled);
    std::size_t beyond = block.reserved + 3 * kMB;
    ASSERT_TRUE(large_block_grow(&block, beyond)) << c.expected << " " << c.filled;
    EXPECT_TRUE(holds_pattern(block, c.filled)) << c.expected << " " << c.filled;
    EXPECT_EQ(block.base[c.filled], 0);
    EXPECT_EQ(block.base[beyond - 1], 0);
    char* base = block.base;
    ASSERT_TRUE(large_block_grow(&block, block.reserved));
    EXPECT_EQ(block.base, base);
    block.base[block.reserved - 1] = 'z';
    EXPECT_TRUE(holds_pattern(block, c.filled));
    large_block_free(&block);
  }
}

// The peak resident memory of the process, in bytes.
std::size_t peak_resident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // given in kB
}

// Fills 64 MB of a block that starts in small pages or in large pages, then
// moves it; returns what went wrong, if anything.
template <std::size_t kExpected>
std::string move_64_mb() {
  LargeBlock block;
  large_block_expect(&block, kExpected);
  if (!large_block_reserve(&block, 64 * kMB) || !large_block_grow(&block, 100) ||
      !large_block_grow(&block, 64 * kMB))
    return "64 MB were refused";
  fill(block, 0, 64 * kMB);
  std::size_t before = peak_resident();
  if (!large_block_grow(&block, 64 * kMB + 1))
    return "the move was refused";
  std::size_t added = peak_resident() - before;
  if (!holds_pattern(block, 64 * kMB))
    return "the contents were not kept";
  large_block_free(&block);
  return added < 16 * kMB ? "" : "the move added " + std::to_string(added) + " bytes to the peak";
}

TEST(LargeBlock, MoveNeverHoldsTheOldAndTheNewContentsAtOnce) {
  // The pages move to the new range rather than being copied, so a move
  // adds nothing to the peak memory however much the block holds. Each run
  // is a child of its own, with a peak of its own.
  EXPECT_EQ(under_address_limit(std::size_t{1} << 30, move_64_mb<0>), "") << "small pages first";
  EXPECT_EQ(under_address_limit(std::size_t{1} << 30, move_64_mb<64 * kMB>), "") << "large pages first";
}

// Each case runs under an address-space limit far below the ranges that a
// block would take without one; the body returns what went wrong, if any.
struct LimitCase {
  const char* name;
  std::size_t budget;  // address space the child may add to what it holds
  std::string (*body)();
};

const LimitCase kLimitCases[] = {
    {"a block of unknown size grows past its first range when a doubled one is refused", 48 * kMB,
     []() -> std::string {
       LargeBlock block;
       if (!large_block_grow(&block, kMB))
         return "the first megabyte was refused";
       fill(block, 0, kMB);
       if (!large_block_grow(&block, 24 * kMB))
         return "growing to 24 MB was refused";
       if (!holds_pattern(block, kMB) || block.base[24 * kMB - 1] != 0)
         return "the contents were not kept";
       if (block.reserved >= 32 * kMB)
         return "the range is " + std::to_string(block.reserved) + " bytes, more than the limit allows";
       large_block_free(&block);
       return "";
     }},
    {"a block expected beyond the limit takes the largest range that fits", 128 * kMB,
     []() -> std::string {
       LargeBlock block;
       large_block_expect(&block, 1024 * kMB);
       if (!large_block_grow(&block, 64 * kMB))
         return "growing to 64 MB was refused";
       char* base = block.base;
       fill(block, 0, 64 * kMB);
       if (!large_block_grow(&block, block.reserved) || block.base != base)
         return "the block did not grow in place to its range";
       if (!holds_pattern(block, 64 * kMB))
         return "the contents were not kept";
       large_block_free(&block);
       return "";
     }},
    {"an expectation that no larger range can meet leaves the block as it was", 24 * kMB,
     []() -> std::string {
       LargeBlock block;
       if (!large_block_grow(&block, kMB))
         return "the first megabyte was refused";
       fill(block, 0, kMB);
       char* base = block.base;
       std::size_t reserved = block.reserved;
       large_block_expect(&block, 1024 * kMB);
       if (block.base != base || block.reserved != reserved || !holds_pattern(block, kMB))
         return "the block changed";
       if (!large_block_grow(&block, reserved) || block.base != base)
         return "the block did not grow in place to its range";
       large_block_free(&block);
       return "";
     }},
};

TEST(LargeBlock, FallsBackToSmallerRangesUnderAnAddressSpaceLimit) {
  for (const LimitCase& c : kLimitCases)
    EXPECT_EQ(under_address_limit(c.budget, c.body), "") << c.name;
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
