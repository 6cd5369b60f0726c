// The periodic work that has no thread of its own. It runs in the thread "init", below every service, so a
// job must be short and must not count on being punctual.
#pragma once

#include "arch/types.h"

namespace zmx {

// When a job is due. A late pass neither repeats the job nor shifts its phase.
class Period {
 public:
  constexpr Period(u32 first_due_ms, u32 period_ms) : due_ms_(first_due_ms), period_ms_(period_ms) {}

  // True once in each period.
  bool Due(u32 now_ms);

 private:
  u32 due_ms_;
  u32 period_ms_;
};

[[noreturn]] void background_loop();

}  // namespace zmx
