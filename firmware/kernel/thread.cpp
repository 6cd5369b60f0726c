#include "kernel/thread.h"

#include <algorithm>
#include <span>

#include "arch/bus.h"
#include "base/assert.h"
#include "kernel/critical_section.h"
#include "kernel/memory.h"
#include "kernel/scheduler.h"

namespace zmx {
namespace {

constexpr u32 UNUSED_STACK_WORD = 0x3CA5A5C3;

struct JoinQueue : DLLIST {
  JoinQueue() { DLLIST_init(this); }
} join_queue;

kthread* oldest;
kthread* newest;
u32 last_id;

std::span<u32> stack_words(const kthread& thread) {
  return {static_cast<u32*>(bus::to_pointer(thread.stack_base)), thread.stack_size / sizeof(u32)};
}

bool has_ended(const kthread& thread) {
  return thread.state == ThreadState::EXITED || thread.state == ThreadState::KILLED;
}

void run_thread(void* record) {
  const kthread& thread = *static_cast<kthread*>(record);
  kthread_exit(thread.entry(thread.argument));
}

void make_ready_to_start(kthread* thread, int priority, ThreadEntry entry, void* argument) {
  ZMX_ASSERT(priority >= 0 && priority < PRIORITY_COUNT);
  ZMX_ASSERT(thread->state == ThreadState::CREATED || has_ended(*thread));
  thread->priority = priority;
  thread->exit_value = 0;
  thread->entry = entry;
  thread->argument = argument;
  cpu::context_start(thread->context, run_thread, thread);
  kthread_make_runnable(thread);
}

void kthread_wake_joiners(const kthread* target) {
  for (DLLIST_NODE* node = join_queue.head.next; node != &join_queue.tail;) {
    auto* joiner = static_cast<kthread*>(node);
    node = node->next;
    if (joiner->join_target != target) continue;
    DLLIST_remove(&join_queue, joiner);
    kthread_make_runnable(joiner);
  }
}

}  // namespace

void kthread_init_record(kthread* thread, const char* name, u32 stack_size) {
  ZMX_ASSERT(thread->id == 0);
  thread->name.Assign(name);
  thread->state = ThreadState::CREATED;
  thread->stack_size = stack_size;
  thread->stack_base = pmem_alloc_aligned(stack_size, PAGE_BYTES);
  std::ranges::fill(stack_words(*thread), UNUSED_STACK_WORD);
  cpu::context_create(thread->context, thread->stack_base, stack_size);

  const CriticalSection critical;
  thread->id = ++last_id;
  thread->older = newest;
  (newest != nullptr ? newest->newer : oldest) = thread;
  newest = thread;
}

void kthread_start(kthread* thread, int priority, ThreadEntry entry, void* argument) {
  const CriticalSection critical;
  make_ready_to_start(thread, priority, entry, argument);
  reschedule(Schedule::PREEMPT);
}

void kthread_create(kthread* thread, const char* name, int priority, ThreadEntry entry, void* argument,
                    u32 stack_size) {
  kthread_init_record(thread, name, stack_size);
  kthread_start(thread, priority, entry, argument);
}

void kthread_create_default_stack(kthread* thread, const char* name, int priority, ThreadEntry entry,
                                  void* argument) {
  kthread_create(thread, name, priority, entry, argument, DEFAULT_STACK_SIZE);
}

void kthread_create_initial(kthread* thread, const char* name, int priority, ThreadEntry entry,
                            void* argument) {
  kthread_init_record(thread, name);
  const CriticalSection critical;
  make_ready_to_start(thread, priority, entry, argument);
}

void kthread_exit(int value) {
  cpu::interrupts_disable();
  kthread* const thread = kthread_current();
  thread->state = ThreadState::EXITED;
  thread->exit_value = value;
  kthread_wake_joiners(thread);
  reschedule(Schedule::BLOCK);
  panic("kthread_exit");
}

void kthread_join(kthread* thread) {
  const CriticalSection critical;
  if (has_ended(*thread)) return;
  kthread* const joiner = kthread_current();
  joiner->join_target = thread;
  DLLIST_append(&join_queue, joiner);
  kthread_set_block_reason(joiner, nullptr);
  reschedule(Schedule::BLOCK);
}

kthread* kthread_oldest() { return oldest; }

char kthread_state_letter(const kthread& thread) {
  constexpr std::string_view LETTERS = "RBXDA";
  const auto state = static_cast<size_t>(thread.state);
  return state < LETTERS.size() ? LETTERS[state] : '?';
}

const char* kthread_reason_text(const kthread& thread) {
  if (thread.state != ThreadState::BLOCKED) return "";
  return thread.block_reason != nullptr ? thread.block_reason : "-";
}

u32 kthread_stack_use_percent(const kthread& thread) {
  const std::span<u32> words = stack_words(thread);
  const auto deepest = std::ranges::find_if(words, [](u32 word) { return word != UNUSED_STACK_WORD; });
  return static_cast<u32>((words.end() - deepest) * 100 / std::ssize(words));
}

}  // namespace zmx
