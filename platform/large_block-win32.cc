#include "platform/large_block.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kCommitStep = std::size_t{64} << 10;     // commit granularity
constexpr std::size_t kDefaultReserve = std::size_t{1} << 30;  // when no size was asked for

std::size_t round_up(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace

bool large_block_reserve(LargeBlock* block, std::size_t bytes) {
  if (block->base != nullptr || bytes == 0 || bytes > SIZE_MAX / 2)
    return false;
  std::size_t size = round_up(bytes, kCommitStep);
  void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
  if (base == nullptr)
    return false;
  block->base = static_cast<char*>(base);
  block->reserved = size;
  block->committed = 0;
  return true;
}

// Large pages need a privilege that plain users lack: the expectation only
// travels with the block.
void large_block_expect(LargeBlock* block, std::size_t bytes) { block->expected = bytes; }

bool large_block_grow(LargeBlock* block, std::size_t bytes) {
  if (bytes <= block->committed)
    return true;
  if (bytes > SIZE_MAX / 4)
    return false;
  std::size_t target = round_up(bytes, kCommitStep);
  if (block->base == nullptr)
    return large_block_reserve(block, target > kDefaultReserve ? target : kDefaultReserve) &&
           large_block_grow(block, bytes);
  if (target > block->reserved) {
    // Out of reserved space: move to a range twice as large at least.
    LargeBlock moved;
    moved.expected = block->expected;
    std::size_t wanted = block->reserved * 2 > target ? block->reserved * 2 : target;
    if (!large_block_reserve(&moved, wanted) ||
        VirtualAlloc(moved.base, target, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      large_block_free(&moved);
      return false;
    }
    std::memcpy(moved.base, block->base, block->committed);
    moved.committed = target;
    large_block_free(block);
    *block = moved;
    return true;
  }
  if (VirtualAlloc(block->base + block->committed, target - block->committed, MEM_COMMIT,
                   PAGE_READWRITE) == nullptr)
    return false;
  block->committed = target;
  return true;
}

// Windows keeps the memory: decommitting would have to be undone before the
// block could grow over it again, for a saving only large sources see.
void large_block_discard(LargeBlock*, std::size_t, std::size_t) {}

void large_block_free(LargeBlock* block) {
  if (block->base != nullptr)
    VirtualFree(block->base, 0, MEM_RELEASE);
  *block = LargeBlock();
}
