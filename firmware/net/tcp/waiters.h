// Threads that wait for something to change. Each registers under the stack lock before it waits, and is
// posted to once, so no wake-up is lost between its look and its wait.
#pragma once

#include "kernel/semaphore.h"
#include "net/stack_lock.h"

namespace zmx {

class Waiters {
 public:
  // The caller waits on the result after letting go of the lock, or cancels.
  semaphore* Register() {
    ++count_;
    return &sema_;
  }

  // Returns whether the wake-up had already come.
  bool Cancel() {
    if (count_ == 0) return sema_try_procure(&sema_);
    --count_;
    return false;
  }

  void Sleep(const char* reason) {
    Register();
    const StackUnlock asleep;
    procure(&sema_, reason);
  }

  void WakeAll() {
    for (; count_ > 0; --count_) sema_post(&sema_);
  }

  // Forgets the wake-ups that a record's previous users never took.
  void Reset() {
    WakeAll();
    while (sema_try_procure(&sema_)) {
    }
  }

 private:
  int count_ = 0;
  semaphore sema_;
};

}  // namespace zmx
