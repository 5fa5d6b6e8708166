#include "platform/pages.h"

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdint>

char* reserve_pages(std::size_t bytes) {
  // Over-reserve by one large page and trim, so the range starts on one.
  std::size_t padded = bytes + kLargePage;
  void* raw = mmap(nullptr, padded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  std::size_t head = aligned - start;
  if (head > 0)
    munmap(raw, head);
  std::size_t tail = padded - head - bytes;
  if (tail > 0)
    munmap(reinterpret_cast<char*>(aligned) + bytes, tail);
  return reinterpret_cast<char*>(aligned);
}

bool commit_pages(char* start, std::size_t bytes, bool large) {
  if (mprotect(start, bytes, PROT_READ | PROT_WRITE) != 0)
    return false;
#ifdef MADV_HUGEPAGE
  if (large)
    madvise(start, bytes, MADV_HUGEPAGE);  // advice only: failure is harmless
#else
  (void)large;
#endif
#ifdef MADV_POPULATE_WRITE
  // Fault the pages in with one call: a fault per page costs far more,
  // above all in a virtual machine. Older systems refuse the advice and the
  // pages then come one fault at a time.
  madvise(start, bytes, MADV_POPULATE_WRITE);
#endif
  return true;
}

bool move_pages(char* from, std::size_t bytes, char* to) {
#ifdef MREMAP_FIXED
  if (mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED)
    return true;
  // A refused move may already have unmapped the destination: reserve it
  // again, as the range it is part of still expects.
  mmap(to, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  return false;
#else
  (void)from;
  (void)bytes;
  (void)to;
  return false;
#endif
}

void discard_pages(char* start, std::size_t bytes) {
  madvise(start, bytes, MADV_DONTNEED);  // failure only keeps the memory
}

void release_pages(char* base, std::size_t bytes) { munmap(base, bytes); }

void return_free_heap() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
