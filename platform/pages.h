#ifndef TABVET_PLATFORM_PAGES_H_
#define TABVET_PLATFORM_PAGES_H_

#include <cstddef>

// Address space and pages from the system, for the large blocks
// (large_block.cc holds their growth policy; -posix and -win32 sources make
// the system calls), and the heap's free memory handed back to it.

/// The usual size of a large page.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

/// Reserves bytes (a multiple of kLargePage) of inaccessible address space,
/// aligned to kLargePage where the system can back whole large pages.
/// Returns nullptr on failure.
char* reserve_pages(std::size_t bytes);

/// Makes the bytes at start usable, reading as zero; large asks for large
/// pages, which is advice only. Returns false when the memory cannot be had.
bool commit_pages(char* start, std::size_t bytes, bool large);

/// Moves the usable bytes at from, pages and all, to the same offsets of a
/// range made by reserve_pages at to, without copying them, where the system
/// can move pages; from is then no longer usable. Returns false when it
/// cannot (the pages of both ranges stay as they were: the caller copies).
bool move_pages(char* from, std::size_t bytes, char* to);

/// Gives the memory of the bytes at start back to the system; they must not
/// be read again. A system that cannot do so keeps it.
void discard_pages(char* start, std::size_t bytes);

/// Releases a range made by reserve_pages.
void release_pages(char* base, std::size_t bytes);

/// Hands the heap's free memory back to the system, so that a large
/// structure freed before the next phase does not count in its peak. Advice
/// only: a heap that cannot do so keeps it.
void return_free_heap();

#endif  // TABVET_PLATFORM_PAGES_H_
