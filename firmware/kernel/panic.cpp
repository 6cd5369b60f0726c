/*
 * Prints what is known about a fatal error and then lets the watchdog reset the board.
 * `assert_fail_func` ends in `abort`, `abort` in `panic` and `panic` in `rtx_reset`, so none of
 * them returns to its caller. Interrupts go off first, so that no device thread starts while the
 * state is printed.
 */
#include "kernel/panic.h"

#include "kernel/console.h"
#include "kernel/io_map.h"
#include "kernel/print.h"
#include "kernel/thread.h"
#include "kernel/traceback.h"

namespace zmx {
namespace {

constexpr u32 PAUSE_TURNS = 10'000'000;

void print_thread_table() {
  kprintf("ID NAME             S REASON               PR STACK    STSIZE\n");
  for (const kthread* thread = kthread_oldest(); thread != nullptr; thread = thread->newer) {
    kprintf("%2u %-16.16s %c %-20.20s %2u %08x %08x\n", thread->id, thread->name.c_str(),
            kthread_state_letter(*thread), kthread_reason_text(*thread), thread->priority, thread->stack_base,
            thread->stack_size);
  }
}

void print_traceback() {
  kprintf("STACK TRACEBACK:\n");
  // A frame's return address is saved in its caller's frame, so each line waits for the next frame.
  std::optional<StackFrame> callee;
  const auto print_callee = [&](u32 link_save) {
    if (callee) kprintf("fp@%08x bc=%08x lrsave=%08x\n", callee->address, callee->back_chain, link_save);
  };
  walk_stack(cpu::current_frame(), 0, top_of_memory(), [&](const StackFrame& frame) {
    print_callee(frame.link_save);
    callee = frame;
  });
  // The outermost frame has no caller to supply its return address, so it is printed with 0. If no
  // frame was found, nothing is printed.
  print_callee(0);
}

}  // namespace

void panic(const char* format, ...) {
  cpu::interrupts_disable();
  // Null while no thread is running; the name and the thread table are then left out.
  const kthread* const thread = kthread_current();
  kputs("panic");
  if (thread != nullptr) kprintf("[%.16s]", thread->name.c_str());
  kputs(": ");
  va_list arguments;
  va_start(arguments, format);
  vkprintf(format, arguments);
  va_end(arguments);
  kputs("\n");
  cpu::spin(PAUSE_TURNS);

  // The table and the trace follow links in memory that may be damaged, so the message is printed
  // before them.
  if (thread != nullptr) print_thread_table();
  print_traceback();
  kprintf("END OF LINE\n");
  cpu::spin(PAUSE_TURNS);
  rtx_reset();
}

void abort() { panic("abort"); }

void assert_fail_func(const char* file, int line, const char* function, const char* expression) {
  cnflush();
  kprintf("assertion \"%s\" failed: file \"%s\" line %d function \"%s\"\n", expression, file, line, function);
  abort();
}

void rtx_reset() {
  puts("rtx_reset entered !!!!!");
  cpu::machine_check_input_disable();
  watchdog_stop();
  cpu::halt();
}

}  // namespace zmx
