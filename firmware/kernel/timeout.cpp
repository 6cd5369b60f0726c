#include "kernel/timeout.h"

#include "arch/exceptions.h"
#include "kernel/critical_section.h"
#include "kernel/scheduler.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr u32 TICKS_PER_SECOND = 1000;

s32 tick_period;
TIntrusiveList<timeout> pending;  // By deadline; equal ones in the order in which they were armed.

void arm(timeout* tw, u64 deadline) {
  const CriticalSection critical;
  sema_init(&tw->sema, 0);
  tw->deadline = deadline;
  tw->fired = false;
  timeout* later = pending.GetHead();
  while (later != nullptr && later->deadline <= deadline) later = pending.GetNext(later);
  if (!pending.InsertBefore(later, tw)) pending.AddTail(tw);
}

void sleep_ticks(u64 ticks) {
  timeout wake_up;
  arm(&wake_up, tb_now() + ticks);
  procure(&wake_up.sema, "p:sleep");
}

void rtx_periodic(u64 now) {
  while (pending.NotEmpty() && pending.GetHead()->deadline < now) {
    timeout* const due = pending.RemoveHead();
    due->fired = true;
    sema_post(&due->sema, Reschedule::LATER);
  }
  reschedule(Schedule::TICK);
}

}  // namespace

void clock_init(u32 time_base_hz) {
  tb_set_frequency(time_base_hz);
  tick_period = static_cast<s32>(time_base_hz / TICKS_PER_SECOND);
  cpu::set_decrementer(tick_period);
}

void decrementer_tick(ExceptionFrame& frame) {
  frame.srr1 &= ~MSR_FP;
  // Adding whole periods keeps the tick's phase, and drops the ticks that were missed.
  s32 count = cpu::decrementer();
  while (count < 0) count += tick_period;
  cpu::set_decrementer(count);
  rtx_periodic(tb_now());
}

void timeout_at_ms(timeout* tw, u64 ms_since_start) { arm(tw, tb_ticks_from_ms(ms_since_start)); }
void timeout_after_us(timeout* tw, u64 us) { arm(tw, tb_now() + tb_ticks_from_us(us)); }
void timeout_after_ms(timeout* tw, u64 ms) { arm(tw, tb_now() + tb_ticks_from_ms(ms)); }
void timeout_after_s(timeout* tw, u64 seconds) { arm(tw, tb_now() + seconds * tb_frequency()); }
void timeout_after_hz(timeout* tw, u32 hz) { arm(tw, tb_now() + tb_frequency() / hz); }

void timeout_complete(timeout* tw) {
  const CriticalSection critical;
  if (!tw->fired) procure(&tw->sema, "p:timo_complete");
  const timeout* const tw_current = pending.GetHead();
  ZMX_ASSERT(tw != tw_current);
}

void timeout_cancel(timeout* tw) {
  const CriticalSection critical;
  if (tw->IsListed()) pending.Remove(tw);
}

bool procure_within_ms(semaphore* sema, u64 ms, const char* reason) {
  Deadline deadline(ms);
  return procure_one({sema, deadline.event()}, reason) == 0;
}

void sleep_us(u64 us) { sleep_ticks(tb_ticks_from_us(us)); }
void sleep_ms(u64 ms) { sleep_ticks(tb_ticks_from_ms(ms)); }
void sleep_s(u64 seconds) { sleep_ticks(seconds * tb_frequency()); }

}  // namespace zmx
