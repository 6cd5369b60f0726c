// A recursive lock that remembers where each level was taken. Any misuse prints those places and panics.
// For threads only. The stack and the router serialise themselves with it.
#pragma once

#include <array>

#include "kernel/mutex.h"

namespace zmx {

struct CallSite {
  const char* file = nullptr;
  int line = 0;

  // As a default argument it names the caller.
  static constexpr CallSite Here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
  }
};

// Free once constructed.
struct lock_t {
  static constexpr int RECORDED_LEVELS = 16;  // Deeper ones are only counted.

  kthread_mutex mutex;
  int depth = 0;
  std::array<CallSite, RECORDED_LEVELS> sites{};
};

void lock_init(lock_t* lock);

// Levels are released in reverse order, each with the token that taking it returned.
int lock_recursive(lock_t* lock, CallSite site = CallSite::Here());
void unlock(lock_t* lock, int token, CallSite site = CallSite::Here());

// Panic unless the caller holds it, and if it does.
void lock_check(const lock_t* lock, CallSite site = CallSite::Here());
void lock_check_free(const lock_t* lock, CallSite site = CallSite::Here());

// Lets go of every level, for a wait, and takes as many again. The count is the depth less one.
int lock_unwind(lock_t* lock, CallSite site = CallSite::Here());
void lock_rewind(lock_t* lock, int count, CallSite site = CallSite::Here());

void lock_dump(const lock_t* lock);

// Holds one level for a scope.
class [[nodiscard]] TracedLock : Pinned {
 public:
  explicit TracedLock(lock_t& lock, CallSite site = CallSite::Here())
      : lock_(lock), site_(site), token_(lock_recursive(&lock, site)) {}
  ~TracedLock() { unlock(&lock_, token_, site_); }

 private:
  lock_t& lock_;
  const CallSite site_;
  const int token_;
};

}  // namespace zmx
