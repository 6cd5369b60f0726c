#include "kernel/scheduler.h"

#include <array>
#include <bit>

#include "kernel/critical_section.h"
#include "kernel/interrupts.h"
#include "kernel/io_map.h"
#include "kernel/memory.h"
#include "kernel/panic.h"
#include "kernel/record_pool.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

constexpr int IDLE_LEVEL = PRIORITY_COUNT - 1;
constexpr u32 IDLE_STACK_SIZE = 0x4000;  // Exception handlers run on it, a panic included.

std::array<DLLIST, PRIORITY_COUNT> run_queues;
u32 occupied_queues;  // Bit p stands for priority p.
kthread* current;

// Interrupt threads restart on their old stacks, so idling cannot borrow the stack of the last thread.
cpu::Context idle_context;

// The first ready thread that is more urgent than the limit.
kthread* take_ready_thread(int limit) {
  const int priority = std::countr_zero(occupied_queues);
  if (priority >= limit) return nullptr;
  DLLIST& queue = run_queues[priority];
  auto* thread = static_cast<kthread*>(DLLIST_REMHEAD(&queue));
  if (DLLIST_empty(&queue)) occupied_queues &= ~(1u << priority);
  return thread;
}

int scan_limit(Schedule mode) {
  if (current == nullptr || mode == Schedule::BLOCK) return PRIORITY_COUNT;
  return mode == Schedule::TICK ? current->priority + 1 : current->priority;
}

// The thread to run next; null for none.
kthread* kthread_schedule(Schedule mode) {
  kthread_stack_check();
  watchdog_kick();

  kthread* const next = take_ready_thread(scan_limit(mode));
  const bool can_go_on = current != nullptr && current->state == ThreadState::READY;
  if (next == nullptr && (can_go_on || current == nullptr)) return current;

  const u64 now = tb_now();
  if (current != nullptr && now > current->switched_in) current->run_time += now - current->switched_in;
  if (can_go_on) kthread_make_runnable(current);
  if (next != nullptr) next->switched_in = now;
  intr_set_level(next != nullptr ? next->priority : IDLE_LEVEL);
  return next;
}

cpu::Context& context_of(kthread* thread) { return thread != nullptr ? thread->context : idle_context; }

void idle(void* /*unused*/) {
  {
    const CriticalSection critical;
    intr_set_level(IDLE_LEVEL);
    reschedule(Schedule::BLOCK);
  }
  for (;;) cpu::doze();
}

}  // namespace

void rtx_init(u32 time_base_hz, u32 memory_size) {
  mmu_init(0, memory_size, memory_size - RESERVED_AT_TOP_OF_MEMORY);
  atomic_init();
  clock_init(time_base_hz);
  kthread_init();
  intr_init();
}

void kthread_init() {
  for (DLLIST& queue : run_queues) DLLIST_init(&queue);
  cpu::context_create(idle_context, pmem_alloc_aligned(IDLE_STACK_SIZE, PAGE_BYTES), IDLE_STACK_SIZE);
}

void rtx_start() {
  static cpu::Context boot_context;
  cpu::interrupts_disable();
  cpu::use_low_vectors();
  mmu_start_locking();
  cpu::context_start(idle_context, idle, nullptr);
  cpu::context_switch(boot_context, idle_context);
  panic("rtx_start");
}

void reschedule(Schedule mode) {
  kthread* const previous = current;
  current = kthread_schedule(mode);
  if (current != previous) cpu::context_switch(context_of(previous), context_of(current));
}

void kthread_make_runnable(kthread* thread) {
  thread->state = ThreadState::READY;
  DLLIST_append(&run_queues[thread->priority], thread);
  occupied_queues |= 1u << thread->priority;
}

void kthread_set_block_reason(kthread* thread, const char* reason) {
  thread->state = ThreadState::BLOCKED;
  thread->block_reason = reason;
}

kthread* kthread_current() { return current; }

void kthread_stack_check() {
  if (current == nullptr) return;
  const void* const stack_pointer = __builtin_frame_address(0);
  const void* const limit = cpu::stack_limit(current->context);
  if (stack_pointer < limit) panic("stack underflow, %p < %p", stack_pointer, limit);
}

}  // namespace zmx
