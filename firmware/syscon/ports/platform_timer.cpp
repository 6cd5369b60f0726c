#include "syscon/ports/platform_timer.h"

#include <algorithm>

namespace zmx {

void CPlatformTimer::Init() {
  if (thread_.id != 0) return;
  const ThreadEntry body = [](void* self) { return static_cast<CPlatformTimer*>(self)->RunForEver(); };
  CPlatformServices::ThreadStart(&thread_, body, this, 0, "PlatformTimer");
}

bool CPlatformTimer::Start(int periodMs) {
  if (thread_.id == 0) return false;
  const MutexLock hold(mutex_);
  started_at_ = CPlatformServices::GetTicks();
  period_ms_ = static_cast<u32>(std::max(periodMs, 0));
  running_ = true;
  CPlatformServices::SemaphorePost(&changed_);
  return true;
}

int CPlatformTimer::Stop() {
  if (thread_.id == 0) return 0;
  const MutexLock hold(mutex_);
  running_ = false;
  return static_cast<int>(CPlatformServices::TickDifference(CPlatformServices::GetTicks(), started_at_));
}

int CPlatformTimer::RunForEver() {
  const MutexLock hold(mutex_);
  for (;;) {
    const bool was_running = running_;
    const u32 left = CPlatformServices::TicksUntil(CPlatformServices::GetTicks(), started_at_ + period_ms_);
    if (left == 0) running_ = false;

    const MutexUnlock outside(mutex_);
    if (!was_running) {
      CPlatformServices::SemaphoreWait(&changed_);
    } else if (left != 0) {
      CPlatformServices::SemaphoreWaitTimeout(&changed_, static_cast<int>(left));
    } else {
      OnTimer();
    }
  }
}

}  // namespace zmx
