// A level of a ring that one thread waits for, and the semaphore that tells it. Under the ring's lock.
#pragma once

#include "kernel/mutex.h"
#include "kernel/semaphore.h"

namespace zmx {

class Threshold {
 public:
  size_t level() const { return level_; }
  semaphore* event() { return &event_; }

  // Posts at once when the level is already there.
  void Arm(size_t level, size_t present) {
    level_ = level;
    if (present >= level) Post();
  }

  void Check(size_t present) {
    if (level_ != 0 && present >= level_) Post();
  }

  // A post that raced with the waiter's time-out is taken back, or its next wait would end at once.
  void Cancel() {
    level_ = 0;
    sema_try_procure(&event_);
  }

  // Lets go of the lock until the level is reached.
  void Await(size_t level, kthread_mutex& lock) {
    level_ = level;
    const MutexUnlock unlocked(lock);
    procure(&event_);
  }

  // The same, unless `deadline` is posted first: then it returns false, with the lock held again.
  bool Await(size_t level, kthread_mutex& lock, semaphore* deadline) {
    level_ = level;
    int taken = 0;
    {
      const MutexUnlock unlocked(lock);
      taken = procure_one({&event_, deadline});
    }
    if (taken != 0) Cancel();
    return taken == 0;
  }

 private:
  void Post() {
    level_ = 0;
    sema_post(&event_);
  }

  size_t level_ = 0;  // 0 while nobody waits.
  semaphore event_;
};

}  // namespace zmx
