// A one-shot timer with a thread of its own, "PlatformTimer". Any thread may start and stop it.
#pragma once

#include "board/platform_services.h"

namespace zmx {

class CPlatformTimer : Pinned {
 public:
  void Init();  // Only the first call does anything.

  // Replaces a period that is running. False before `Init`.
  bool Start(int periodMs);

  // Returns the milliseconds since `Start`.
  int Stop();
  void StopIfRunning() { Stop(); }

 protected:
  ~CPlatformTimer() = default;

  virtual void OnTimer() {}  // On the timer's thread, without its mutex.

 private:
  [[noreturn]] int RunForEver();

  PlatformThreadType thread_;
  PlatformSemaphoreType changed_;  // It only makes the thread look again, so a stale post does no harm.
  PlatformMutexType mutex_;
  bool running_ = false;
  u32 started_at_ = 0;
  u32 period_ms_ = 0;
};

}  // namespace zmx
