// A deadline in `tb_now_ms32` milliseconds that its owner looks at from time to time. It is one word, and 0
// while it does not run, so tables of them cost no space in the image.
#pragma once

#include "kernel/time_base.h"

namespace zmx {

class PolledDeadline {
 public:
  static constexpr u32 LONGEST_DELAY_MS = 600'000;

  constexpr void Start(u32 now, u32 delay_ms) { at_ = now + delay_ms == 0 ? 1 : now + delay_ms; }
  constexpr void StartIfIdle(u32 now, u32 delay_ms) {
    if (!Running()) Start(now, delay_ms);
  }
  constexpr void Stop() { at_ = 0; }

  // It keeps running after it has passed, until it is stopped.
  constexpr bool Running() const { return at_ != 0; }
  constexpr u32 time() const { return at_; }

  // Whatever lies further ahead than any delay is in the past: a standby may not look for weeks.
  constexpr bool Passed(u32 now) const { return Running() && at_ - now > LONGEST_DELAY_MS; }

 private:
  u32 at_ = 0;
};

}  // namespace zmx
