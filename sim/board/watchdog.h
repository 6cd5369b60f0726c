// The external watchdog: it resets the card when its strobe line has not moved for two seconds.
#pragma once

#include "sim/board/mpc8270.h"

namespace sim {

class Watchdog final : ParallelPort::Listener, Pinned {
 public:
  Watchdog(Mpc8270& chip, std::function<void()> reset_card);

  void Start();
  void Stop() { check_.Cancel(); }

 private:
  void OnPins(u32 /*levels*/, u32 /*changed*/) override { last_strobe_ = engine_.now(); }
  void Check();

  Engine& engine_;
  std::function<void()> reset_card_;
  Timer check_;  // Not moved at each strobe, which comes thousands of times a second.
  Time last_strobe_{};
};

}  // namespace sim
