// The run queues and the rule that picks the next thread: what the blocking primitives are built on.
// Everything here but `rtx_init` and `rtx_start` is called with interrupts off.
#pragma once

#include "kernel/thread.h"

namespace zmx {

// Sets up memory, time, threads and interrupts. Threads may be created afterwards.
void rtx_init(u32 time_base_hz, u32 memory_size);

// Leaves the boot context for good.
[[noreturn]] void rtx_start();

enum class Schedule {
  BLOCK,    // The caller cannot go on: anything may run.
  TICK,     // The slice is over: a thread of the same priority takes its turn.
  PREEMPT,  // Threads were woken: only a more urgent one takes over.
};

void kthread_init();
void reschedule(Schedule mode);

// Neither of these schedules; the caller decides.
void kthread_make_runnable(kthread* thread);
void kthread_set_block_reason(kthread* thread, const char* reason);

}  // namespace zmx
