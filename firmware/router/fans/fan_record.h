// What the fan controller knows about one fan position.
#pragma once

#include "router/cards/polled_deadline.h"
#include "router/fans/fan_types.h"
#include "router/fans/pi_control.h"

namespace zmx {

// A condition that is reported good at once, and bad only when it has stayed so and was reported good before.
class DebouncedCondition {
 public:
  // Starts afresh: nothing is reported yet, and a fault does not count for so long.
  void Restart(u32 now, u32 grace_ms);

  // True when the change is to be reported.
  bool Update(bool good, u32 now);
  bool IsConfirmedBad(u32 now) const { return deadline_.Passed(now); }

 private:
  bool reported_good_ = false;
  PolledDeadline deadline_;
};

struct CFanRecord {
  const FanModel* model = nullptr;  // Null while no fan answers.
  bool speed_good = false;
  bool notRegulating = true;  // It runs at full speed instead.
  CPiFanControl regulator;

  DebouncedCondition presence;
  DebouncedCondition speed;
  DebouncedCondition temperature;
};

}  // namespace zmx
