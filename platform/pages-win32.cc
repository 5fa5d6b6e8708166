#include "platform/pages.h"

#include <malloc.h>
#include <windows.h>

// Large pages need a privilege that plain users lack, so Windows commits
// ordinary pages whatever is asked.

char* reserve_pages(std::size_t bytes) {
  return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
}

bool commit_pages(char* start, std::size_t bytes, bool /*large*/) {
  return VirtualAlloc(start, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// Windows cannot move committed pages to another range: the caller copies.
bool move_pages(char* /*from*/, std::size_t /*bytes*/, char* /*to*/) { return false; }

// Windows keeps the memory: decommitting would have to be undone before the
// block could grow over it again, for a saving only large sources see.
void discard_pages(char* /*start*/, std::size_t /*bytes*/) {}

void release_pages(char* base, std::size_t /*bytes*/) { VirtualFree(base, 0, MEM_RELEASE); }

void return_free_heap() { _heapmin(); }
