#ifndef TABVET_PLATFORM_LOCK_H_
#define TABVET_PLATFORM_LOCK_H_

// A re-entrant lock for one process: the thread that holds it may enter it
// again, and must leave it as often as it entered. A critical section on
// Windows, a recursive mutex elsewhere.

struct PlatformLock;

/// Creates an unlocked lock. Returns null when memory is short.
PlatformLock* lock_create();

/// Destroys a lock that no thread holds. Null is ignored.
void lock_destroy(PlatformLock* lock);

/// Waits for the lock and takes it (again, for the thread that holds it).
void lock_enter(PlatformLock* lock);

/// Gives back one entry of the calling thread.
void lock_leave(PlatformLock* lock);

#endif  // TABVET_PLATFORM_LOCK_H_
