// The kernel's mutex: not recursive, handed straight to the most urgent waiter, no priority inheritance.
// For threads only. Taking it twice, or releasing one that is not held, is a panic.
#pragma once

#include "kernel/thread.h"

namespace zmx {

// Free once constructed; the constructor needs no kernel.
struct kthread_mutex : Pinned {
  kthread_mutex();

  DLLIST waiters;
  kthread* owner = nullptr;
};

void kthread_mutex_init(kthread_mutex* mutex);

// `verbose` prints a line when the call blocks or hands over.
void kthread_obtain_internal(kthread_mutex* mutex, bool verbose = false);
void kthread_release(kthread_mutex* mutex, bool verbose = false);

inline bool kthread_owns(const kthread_mutex& mutex) { return mutex.owner == kthread_current(); }

// The halves that run in the system call, with interrupts off.
void kthread_obtain_critical(kthread_mutex* mutex, bool verbose);
void kthread_release_critical(kthread_mutex* mutex, bool verbose);

// Holds a mutex for a scope.
class [[nodiscard]] MutexLock : Pinned {
 public:
  explicit MutexLock(kthread_mutex& mutex) : mutex_(mutex) { kthread_obtain_internal(&mutex_); }
  ~MutexLock() { kthread_release(&mutex_); }

 private:
  kthread_mutex& mutex_;
};

// Lets go of a held mutex for a scope, around a wait or a call that must not run under it.
class [[nodiscard]] MutexUnlock : Pinned {
 public:
  explicit MutexUnlock(kthread_mutex& mutex) : mutex_(mutex) { kthread_release(&mutex_); }
  ~MutexUnlock() { kthread_obtain_internal(&mutex_); }

 private:
  kthread_mutex& mutex_;
};

}  // namespace zmx
