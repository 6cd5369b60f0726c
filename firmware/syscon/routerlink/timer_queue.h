// Many one-shot timers on one platform timer. Any thread may add and cancel; the callbacks run on the timer's
// thread, without the queue's mutex.
#pragma once

#include <array>

#include "base/intrusive_list.h"
#include "syscon/ports/platform_timer.h"

namespace zmx {

class CTimerQueue final : public CPlatformTimer {
 public:
  using Callback = void (*)(void* context, u32 argument);
  static constexpr int MAX_TIMERS = 800;
  static constexpr int NO_TIMER = -1;

  // Cancels every timer. Needed once after `Init`, too.
  void Reset();

  // The timer's id, or NO_TIMER when all are in use. A delay of 0 is taken as 1.
  int Add(u32 delay_ms, Callback callback, void* context, u32 argument);

  // False when it has already fired.
  bool Cancel(int id);

 private:
  struct Timer : TIntrusiveNode<> {
    int id = 0;
    u32 delay = 0;  // After the timer before it; for the first, after `counted_to_`.
    Callback callback = nullptr;
    void* context = nullptr;
    u32 argument = 0;
  };

  void OnTimer() override;
  void CountElapsedTime();
  void RunForFirst();

  kthread_mutex queue_mutex_;
  std::array<Timer, MAX_TIMERS> timers_;
  TIntrusiveList<Timer> free_;
  TIntrusiveList<Timer> active_;  // By due time.
  u32 counted_to_ = 0;
  int next_id_ = 0;
};

}  // namespace zmx
