/*
 * Builds a recursive lock from a plain mutex and a depth count. The first level obtains the mutex,
 * deeper ones only raise the depth, and releasing token 0 frees it. Depth and call sites change
 * only while the mutex is held. Waiting code unwinds all levels at once and rewinds them later.
 */
#include "net/lock.h"

#include "base/assert.h"
#include "kernel/console.h"
#include "net/debug_print.h"

namespace zmx {
namespace {

[[noreturn]] void misuse(const char* operation, const lock_t* lock, const char* fault, CallSite site) {
  net_printf("from %s:%d\n", site.file != nullptr ? site.file : "unknown", site.line);
  lock_dump(lock);
  panic("%s: lock %p: %s\n", operation, static_cast<const void*>(lock), fault);
}

void require_held(const char* operation, const lock_t* lock, CallSite site) {
  if (!kthread_owns(lock->mutex)) misuse(operation, lock, "not held", site);
}

// Returns the new level's token.
int add_level(lock_t* lock, CallSite site) {
  // The token is the depth before this level, so the first is 0. From the 17th level on, no site
  // is stored.
  if (lock->depth < lock_t::RECORDED_LEVELS) lock->sites[static_cast<size_t>(lock->depth)] = site;
  return lock->depth++;
}

}  // namespace

void lock_init(lock_t* lock) {
  kthread_mutex_init(&lock->mutex);
  lock->depth = 0;
}

int lock_recursive(lock_t* lock, CallSite site) {
  if (!kthread_owns(lock->mutex)) kthread_obtain_internal(&lock->mutex);
  return add_level(lock, site);
}

void unlock(lock_t* lock, int token, CallSite site) {
  require_held("unlock", lock, site);
  // At depth 3 only token 2 may be released.
  if (token != lock->depth - 1) misuse("unlock", lock, "released out of order", site);
  // The depth must be written before the mutex is released, since the next holder starts counting
  // from it.
  lock->depth = token;
  if (token == 0) kthread_release(&lock->mutex);
}

void lock_check(const lock_t* lock, CallSite site) { require_held("lock_check", lock, site); }

void lock_check_free(const lock_t* lock, CallSite site) {
  if (kthread_owns(lock->mutex)) misuse("lock_check_free", lock, "still held", site);
}

int lock_unwind(lock_t* lock, CallSite site) {
  require_held("lock_unwind", lock, site);
  // Depth 3 gives 2. The rewind adds two unnamed levels and then the caller's, which restores
  // depth 3 and keeps the outer tokens valid.
  const int count = lock->depth - 1;
  lock->depth = 0;
  kthread_release(&lock->mutex);
  return count;
}

void lock_rewind(lock_t* lock, int count, CallSite site) {
  if (kthread_owns(lock->mutex)) misuse("lock_rewind", lock, "non-recursive, already held", site);
  kthread_obtain_internal(&lock->mutex);
  while (lock->depth < count) add_level(lock, {});  // Other holders have overwritten those records since.
  add_level(lock, site);
}

void lock_dump(const lock_t* lock) {
  for (int level = 0; level < std::min(lock->depth, lock_t::RECORDED_LEVELS); ++level) {
    const CallSite& site = lock->sites[static_cast<size_t>(level)];
    if (site.file != nullptr) {
      net_printf("%d. %s:%d\n", level, site.file, site.line);
    } else {
      net_printf("%d. unknown\n", level);
    }
  }
  cnflush();
}

}  // namespace zmx
