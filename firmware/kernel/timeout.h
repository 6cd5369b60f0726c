// Time-outs and sleeps, on the 1 ms tick. A time-out fires at the first tick after its deadline, so a sleep
// of 5 ms that starts just after a tick lasts 6.
#pragma once

#include "base/intrusive_list.h"
#include "kernel/semaphore.h"

namespace zmx {

// Its owner completes or cancels every armed one before it is armed again or goes away.
struct timeout : TIntrusiveNode<> {
  semaphore sema;  // Posted once, by the tick.
  u64 deadline = 0;
  bool fired = false;
};

void timeout_at_ms(timeout* tw, u64 ms_since_start);
void timeout_after_us(timeout* tw, u64 us);
void timeout_after_ms(timeout* tw, u64 ms);
void timeout_after_s(timeout* tw, u64 seconds);
void timeout_after_hz(timeout* tw, u32 hz);  // One period of that frequency.

inline semaphore* timeout_semaphore(timeout* tw) { return &tw->sema; }

void timeout_complete(timeout* tw);  // Waits for it to fire, if it has not.
void timeout_cancel(timeout* tw);    // Harmless when it is not armed.

// A time-out that is armed for a scope: wait on `event()` together with the data.
class [[nodiscard]] Deadline : Pinned {
 public:
  explicit Deadline(u64 ms) { timeout_after_ms(&timeout_, ms); }
  ~Deadline() { timeout_cancel(&timeout_); }

  semaphore* event() { return timeout_semaphore(&timeout_); }
  bool Expired() const { return timeout_.fired; }

 private:
  timeout timeout_;
};

// Waits for one semaphore, at most so long. False when the time ran out.
bool procure_within_ms(semaphore* sema, u64 ms, const char* reason = "procure_one");

void sleep_us(u64 us);
void sleep_ms(u64 ms);
void sleep_s(u64 seconds);

// Starts the tick.
void clock_init(u32 time_base_hz);

}  // namespace zmx
