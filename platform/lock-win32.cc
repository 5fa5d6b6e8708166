/*
 * Backs the platform lock with a heap-allocated critical section, which its owning thread may
 * enter repeatedly.
 */
#include "platform/lock.h"

#include <windows.h>

#include <new>

struct PlatformLock {
  CRITICAL_SECTION section;
};

PlatformLock* lock_create() {
  PlatformLock* lock = new (std::nothrow) PlatformLock;
  // Initialized only when allocation succeeded; a null result is returned untouched.
  if (lock != nullptr)
    InitializeCriticalSection(&lock->section);
  return lock;
}

void lock_destroy(PlatformLock* lock) {
  if (lock == nullptr)
    return;
  DeleteCriticalSection(&lock->section);
  delete lock;
}

void lock_enter(PlatformLock* lock) {
  EnterCriticalSection(&lock->section);
}

void lock_leave(PlatformLock* lock) {
  LeaveCriticalSection(&lock->section);
}
