/*
 * Backs the platform lock with a heap-allocated recursive mutex; creation yields null instead of
 * throwing when memory is short.
 */
#include "platform/lock.h"

#include <mutex>
#include <new>

struct PlatformLock {
  std::recursive_mutex mutex;
};

PlatformLock* lock_create() {
  return new (std::nothrow) PlatformLock;
}

void lock_destroy(PlatformLock* lock) {
  delete lock;
}

void lock_enter(PlatformLock* lock) {
  lock->mutex.lock();
}

void lock_leave(PlatformLock* lock) {
  lock->mutex.unlock();
}
