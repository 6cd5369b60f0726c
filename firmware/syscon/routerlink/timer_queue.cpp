/*
 * Keeps the active timers in order of due time, each holding only its distance from the one
 * before, so elapsed time comes off the front and one platform timer serves them all. Add, Cancel
 * and OnTimer bring the distances up to date and set the platform timer again when the head
 * changes. Reset must come before the first Add, since it fills the free list.
 */
#include "syscon/routerlink/timer_queue.h"

#include <limits>

#include "board/platform_services.h"

namespace zmx {

void CTimerQueue::Reset() {
  const MutexLock hold(queue_mutex_);
  StopIfRunning();
  active_.Init();
  free_.Init();
  for (Timer& timer : timers_) free_.AddTail(&timer);
}

int CTimerQueue::Add(u32 delay_ms, Callback callback, void* context, u32 argument) {
  const MutexLock hold(queue_mutex_);
  Timer* timer = free_.RemoveHead();
  if (timer == nullptr) return NO_TIMER;
  timer->id = next_id_;
  // Wraps to 0, so an id is never negative and never NO_TIMER.
  next_id_ = next_id_ == std::numeric_limits<int>::max() ? 0 : next_id_ + 1;
  timer->delay = std::max<u32>(delay_ms, 1);
  timer->callback = callback;
  timer->context = context;
  timer->argument = argument;

  CountElapsedTime();
  // With distances 10 and 20, a new delay of 25 becomes 15 behind the first, and the 20 shrinks to
  // 5. Equal due times keep their order of arrival.
  Timer* later = active_.GetHead();
  for (; later != nullptr && later->delay <= timer->delay; later = active_.GetNext(later))
    timer->delay -= later->delay;
  if (later != nullptr) {
    later->delay -= timer->delay;
    active_.InsertBefore(later, timer);
  } else {
    active_.AddTail(timer);
  }
  if (timer == active_.GetHead()) RunForFirst();
  return timer->id;
}

bool CTimerQueue::Cancel(int id) {
  const MutexLock hold(queue_mutex_);
  for (Timer& timer : active_) {
    if (timer.id != id) continue;
    const bool was_first = &timer == active_.GetHead();
    // The next timer takes over the distance, so its due time stays put.
    if (Timer* later = active_.GetNext(&timer)) later->delay += timer.delay;
    active_.Remove(&timer);
    free_.AddTail(&timer);
    if (was_first) RunForFirst();
    return true;
  }
  return false;
}

// The clock decides what is due, so a call for a timer that has just been cancelled fires no other early.
void CTimerQueue::OnTimer() {
  const MutexLock hold(queue_mutex_);
  CountElapsedTime();
  while (active_.NotEmpty() && active_.GetHead()->delay == 0) {
    // Copied, because the record may be reused as soon as the mutex is let go.
    const Timer due = *active_.GetHead();
    free_.AddTail(active_.RemoveHead());
    const MutexUnlock let_go(queue_mutex_);
    due.callback(due.context, due.argument);
  }
  RunForFirst();
}

void CTimerQueue::CountElapsedTime() {
  const u32 now = CPlatformServices::GetTicks();
  u32 elapsed = CPlatformServices::TickDifference(now, counted_to_);
  counted_to_ = now;
  // With distances 10 and 20, an elapsed 25 leaves 0 and 5.
  for (Timer* timer = active_.GetHead(); timer != nullptr && elapsed != 0; timer = active_.GetNext(timer)) {
    const u32 spent = std::min(elapsed, timer->delay);
    timer->delay -= spent;
    elapsed -= spent;
  }
}

void CTimerQueue::RunForFirst() {
  StopIfRunning();
  CountElapsedTime();
  if (active_.NotEmpty()) Start(static_cast<int>(std::max<u32>(active_.GetHead()->delay, 1)));
}

}  // namespace zmx
