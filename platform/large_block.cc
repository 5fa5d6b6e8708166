#include "platform/large_block.h"

#include <cstdint>
#include <cstring>

#include "platform/pages.h"

namespace {

constexpr std::size_t kSmallZone = std::size_t{4} << 20;       // kept in small pages
constexpr std::size_t kSmallStep = std::size_t{64} << 10;      // commit step in the small zone
// The range of a block whose size nothing foretells: small, so that an
// address-space limit leaves room for the others; a block that outgrows it
// moves, doubling, as realloc would.
constexpr std::size_t kDefaultReserve = std::size_t{16} << 20;
// A block expected to grow at least this large, a large page and a half,
// takes large pages from its start: the one partly used large page at its end
// is then a small part of it, and a system that faults memory in page by page
// does a five-hundredth of the work.
constexpr std::size_t kLargeFromStart = std::size_t{3} << 20;
// A block whose first grow asks for this much at once (the source, read
// whole) knows its size, so its rounding to large pages is bounded too.
constexpr std::size_t kLargeFirstGrow = std::size_t{1} << 20;

std::size_t round_up(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

// The range for a block expected to grow to expected bytes. The expectation
// is a guess: half as much again lets a block somewhat larger than guessed
// still grow in place.
std::size_t with_headroom(std::size_t expected) {
  constexpr std::size_t kLargest = SIZE_MAX / 4;  // beyond any range the system grants
  std::size_t bounded = expected < kLargest ? expected : kLargest;
  return bounded + bounded / 2;
}

// Reserves wanted bytes for an empty block or, when the system refuses so
// much (an address-space limit, or little free space), the largest of half
// of it, a quarter and so on that it grants, down to needed bytes. Returns
// false when even needed bytes are refused; the block stays empty then.
bool reserve_at_most(LargeBlock* block, std::size_t wanted, std::size_t needed) {
  for (std::size_t size = wanted; size > needed; size /= 2) {
    if (large_block_reserve(block, size))
      return true;
  }
  return large_block_reserve(block, needed);
}

// The committed size that makes bytes usable: small steps in the small zone,
// whole large pages beyond it.
std::size_t commit_size(std::size_t bytes, std::size_t zone) {
  return bytes <= zone ? round_up(bytes, kSmallStep) : round_up(bytes, kLargePage);
}

// Makes [from, to) of the range at base usable, asking for large pages for
// the part beyond the small zone.
bool commit_range(char* base, std::size_t from, std::size_t to, std::size_t zone) {
  std::size_t large_from = from > zone ? from : zone;
  if (large_from >= to)
    return commit_pages(base + from, to - from, false);
  return (large_from == from || commit_pages(base + from, large_from - from, false)) &&
         commit_pages(base + large_from, to - large_from, true);
}

// Brings the first committed bytes of block to the same offsets of the
// range at to: the pages themselves where the system can move them, else a
// copy. The small zone and the large part move apart, as the system moves
// pages of one kind at a time. Returns false when a copy's memory cannot be
// had; the block is unchanged then.
bool carry_contents(const LargeBlock& block, char* to, std::size_t zone) {
  const std::size_t split = block.committed < zone ? block.committed : zone;
  const std::size_t pieces[][2] = {{0, split}, {split, block.committed}};
  bool moved[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const std::size_t from = pieces[i][0], end = pieces[i][1];
    if (end == from)
      continue;
    moved[i] = move_pages(block.base + from, end - from, to + from);
    if (moved[i])
      continue;
    if (!commit_range(to, from, end, zone)) {
      // Put back what has moved, so the block is as it was.
      for (int j = 0; j < i; ++j) {
        if (moved[j])
          move_pages(to + pieces[j][0], pieces[j][1] - pieces[j][0], block.base + pieces[j][0]);
      }
      return false;
    }
    std::memcpy(to + from, block.base + from, end - from);
  }
  return true;
}

// Moves the block to a new range of wanted bytes, or of less down to needed
// when the system refuses so much, with its first target bytes usable (at
// least what it has now) and its contents carried over. Returns false when
// no such range can be had; the block is unchanged then.
bool move_block(LargeBlock* block, std::size_t wanted, std::size_t needed, std::size_t target,
                std::size_t zone) {
  LargeBlock moved;
  moved.expected = block->expected;
  moved.large_start = block->large_start;
  if (!reserve_at_most(&moved, wanted, needed) || !commit_range(moved.base, block->committed, target, zone) ||
      !carry_contents(*block, moved.base, zone)) {
    large_block_free(&moved);
    return false;
  }
  moved.committed = target;
  large_block_free(block);
  *block = moved;
  return true;
}

}  // namespace

bool large_block_reserve(LargeBlock* block, std::size_t bytes) {
  if (block->base != nullptr || bytes == 0 || bytes > SIZE_MAX / 2)
    return false;
  std::size_t size = round_up(bytes, kLargePage);
  char* base = reserve_pages(size);
  if (base == nullptr)
    return false;
  block->base = base;
  block->reserved = size;
  block->committed = 0;
  return true;
}

void large_block_expect(LargeBlock* block, std::size_t bytes) {
  block->expected = bytes;
  std::size_t wanted = round_up(with_headroom(bytes), kLargePage);
  if (block->base == nullptr || wanted <= block->reserved)
    return;
  // Any range larger than the present one helps; when none can be had, the
  // block keeps its own and moves only should it outgrow it.
  const std::size_t zone = block->large_start ? 0 : kSmallZone;
  move_block(block, wanted, block->reserved + kLargePage, block->committed, zone);
}

bool large_block_grow(LargeBlock* block, std::size_t bytes) {
  if (bytes <= block->committed)
    return true;
  if (bytes > SIZE_MAX / 4)
    return false;
  if (block->base == nullptr) {
    std::size_t first = commit_size(bytes, 0);
    std::size_t wanted = block->expected > 0 ? with_headroom(block->expected) : kDefaultReserve;
    return reserve_at_most(block, wanted > first ? wanted : first, first) && large_block_grow(block, bytes);
  }
  // The first grow decides the pages of the block's start for good.
  const bool large_start = block->committed == 0
                               ? block->expected >= kLargeFromStart || bytes >= kLargeFirstGrow
                               : block->large_start;
  const std::size_t zone = large_start ? 0 : kSmallZone;
  std::size_t target = commit_size(bytes, zone);
  if (target > block->reserved) {
    // Out of reserved space: move to a range twice as large, or under an
    // address-space limit to the largest that holds target.
    std::size_t wanted = block->reserved * 2 > target ? block->reserved * 2 : target;
    if (!move_block(block, wanted, target, target, zone))
      return false;
    block->large_start = large_start;
    return true;
  }
  if (!commit_range(block->base, block->committed, target, zone))
    return false;
  block->committed = target;
  block->large_start = large_start;
  return true;
}

void large_block_discard(LargeBlock* block, std::size_t from, std::size_t to) {
  if (block->base == nullptr)
    return;
  if (to > block->committed)
    to = block->committed;
  // Whole large pages only: a part of one would split it for a few bytes.
  std::size_t start = round_up(from, kLargePage);
  std::size_t end = to / kLargePage * kLargePage;
  if (end > start)
    discard_pages(block->base + start, end - start);
}

void large_block_free(LargeBlock* block) {
  if (block->base != nullptr)
    release_pages(block->base, block->reserved);
  *block = LargeBlock();
}
