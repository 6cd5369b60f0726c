// Threads of 32 fixed priorities, 0 the most urgent. Threads of one priority take turns at every tick.
// The creator supplies the record and keeps it for good; the kernel supplies the stack.
#pragma once

#include "arch/cpu.h"
#include "base/bounded_string.h"
#include "base/scope_guard.h"
#include "kernel/dllist.h"

namespace zmx {

inline constexpr int PRIORITY_COUNT = 32;
inline constexpr u32 DEFAULT_STACK_SIZE = 0x20000;

enum class ThreadState : u8 { READY, BLOCKED, EXITED, KILLED, CREATED };

using ThreadEntry = int (*)(void* argument);

// The base links it into its run queue or the join queue. All fields change with interrupts off.
struct kthread : DLLIST_NODE, Pinned {
  cpu::Context context;
  u32 id = 0;  // From 1; 0 until the thread is created.
  ThreadState state = ThreadState::READY;
  int priority = 0;
  int exit_value = 0;
  BoundedString<16> name;
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  u64 run_time = 0;  // In time-base ticks.
  u64 switched_in = 0;
  kthread* older = nullptr;
  kthread* newer = nullptr;
  kthread* join_target = nullptr;
  const char* block_reason = nullptr;
  u32 stack_size = 0;
  u32 stack_base = 0;
};

// The thread runs at once if it is more urgent than its creator. Running out of memory is a panic.
void kthread_create(kthread* thread, const char* name, int priority, ThreadEntry entry, void* argument,
                    u32 stack_size);
void kthread_create_default_stack(kthread* thread, const char* name, int priority, ThreadEntry entry,
                                  void* argument);

// For before `rtx_start`: the thread only joins its run queue.
void kthread_create_initial(kthread* thread, const char* name, int priority, ThreadEntry entry,
                            void* argument);

// Creation in two halves. `kthread_start` also restarts an exited thread on its old stack.
void kthread_init_record(kthread* thread, const char* name, u32 stack_size = DEFAULT_STACK_SIZE);
void kthread_start(kthread* thread, int priority, ThreadEntry entry, void* argument);

[[noreturn]] void kthread_exit(int value);
void kthread_join(kthread* thread);

// Null before the first thread runs, and while the processor is idle.
kthread* kthread_current();

// The list of all threads runs from here along `newer`. Nothing ever leaves it.
kthread* kthread_oldest();

// Panics when the caller has run over the end of its stack.
void kthread_stack_check();

// For thread tables.
char kthread_state_letter(const kthread& thread);
const char* kthread_reason_text(const kthread& thread);  // Empty unless it is blocked.
u32 kthread_stack_use_percent(const kthread& thread);    // The most it has ever used.

}  // namespace zmx
