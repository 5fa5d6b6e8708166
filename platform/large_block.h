#ifndef TABVET_PLATFORM_LARGE_BLOCK_H_
#define TABVET_PLATFORM_LARGE_BLOCK_H_

#include <cstddef>

// Memory for one large array that grows with the input: the node pool, the
// source text, an output image. Its address range is reserved once and pages
// are committed as the array grows, so growing never copies and never holds
// the old and the new array at once; and the part beyond the first few
// megabytes may use the system's large pages, which cost far fewer page
// faults than small ones. The range is as large as the block is expected to
// grow, with headroom, and small while nothing is known; under an
// address-space limit (ulimit -v) a range the system refuses gives way to a
// smaller one, down to what is needed at the time. When the reserved range
// runs out, the block moves to a larger one: its pages move with it where
// the system can move pages (Linux), so even then nothing is copied and the
// old and the new are never held at once; elsewhere it is a copy, as realloc
// would make. Callers therefore always read base afresh after a grow or an
// expect.

/// One large block. A zeroed block holds nothing and needs no freeing.
struct LargeBlock {
  char* base = nullptr;       // first usable byte; nullptr while nothing is reserved
  std::size_t reserved = 0;   // bytes of address space reserved at base
  std::size_t committed = 0;  // bytes usable from base, never more than reserved
  std::size_t expected = 0;   // how large the block is expected to grow; 0 when unknown
  bool large_start = false;   // in large pages from its start (decided at its first commit)
};

/// Reserves address space for at least bytes in an empty block, with nothing
/// usable yet; a block that grows without this reserves for its expected
/// size, or a small default while none is known. Returns false when the
/// block is not empty or the space cannot be had.
bool large_block_reserve(LargeBlock* block, std::size_t bytes);

/// Tells the block how large it is expected to grow. Its range is made to
/// hold half as much again: a block with a smaller one moves now, while it
/// holds little (as much larger as the system grants; when nothing larger
/// can be had it keeps its range). A block expected to pass 3 MB takes large
/// pages from its start rather than only beyond its first few megabytes, and
/// so does one whose first grow asks for 1 MB or more at once. The guess
/// shapes the range and the pages only, never what is usable.
void large_block_expect(LargeBlock* block, std::size_t bytes);

/// Makes at least bytes usable at block->base, keeping the first committed
/// bytes as they were; new bytes read as zero until written. Moves the block
/// to a larger range when its reservation is too small: twice as large, or
/// when the system refuses that, the largest it grants that holds bytes.
/// Returns false when the memory cannot be had; the block is unchanged then.
bool large_block_grow(LargeBlock* block, std::size_t bytes);

/// Gives back to the system the memory of the whole large pages that lie in
/// bytes [from, to) of the block, for a block whose early part is done with
/// (the source behind the lexer). Those bytes must not be read again; the
/// block keeps its size and the rest of its contents. A system that cannot
/// give memory back this way keeps it.
void large_block_discard(LargeBlock* block, std::size_t from, std::size_t to);

/// Releases the block's memory; the block is empty again.
void large_block_free(LargeBlock* block);

#endif  // TABVET_PLATFORM_LARGE_BLOCK_H_
