// The exception handlers but those of the tick, the interrupts and the floating-point unit. Most are fatal.
#include "arch/exceptions.h"

#include "arch/bus.h"
#include "kernel/data_breakpoint.h"
#include "kernel/io_map.h"
#include "kernel/mutex.h"
#include "kernel/panic.h"
#include "kernel/print.h"
#include "kernel/register_dump.h"

namespace zmx {
namespace {

constexpr u32 DSISR_BREAKPOINT = 0x00400000;
constexpr u32 DSISR_FATAL = 0x8C100000;  // Protection and the like: retrying cannot help.
constexpr u32 SRR1_NO_TRANSLATION = 0x40000000;

// Performs the trapped load or store in software, from the instruction word at SRR0. The
// breakpoint is read first, cleared during the emulation and put back last, since the emulated
// access would otherwise hit the same breakpoint inside the handler.
void step_over_data_breakpoint(ExceptionFrame& frame) {
  kprintf("DABR DSISR=%08x DAR=%08x SRR0=%08x\n", frame.dsisr, frame.dar, frame.srr0);
  exc_dump_registers(frame);
  const u32 breakpoint = cpu::data_breakpoint();
  cpu::set_data_breakpoint(0);
  emulate_load_or_store(bus::read32(frame.srr0), frame);
  cpu::set_data_breakpoint(breakpoint);
}

// The call may switch threads, and the floating-point registers may then be another thread's.
void mutex_call(void (*operation)(kthread_mutex*, bool), ExceptionFrame& frame) {
  // With the bit clear in the saved state, the thread's next floating-point instruction traps
  // instead of using what the registers happen to hold.
  frame.srr1 &= ~MSR_FP;
  operation(reinterpret_cast<kthread_mutex*>(frame.gpr[3]), frame.gpr[4] != 0);
  frame.gpr[3] = 0;
}

}  // namespace

void exc_system_reset(ExceptionFrame& /*frame*/) { panic("system reset exception"); }

void exc_machine_check(ExceptionFrame& frame) {
  kprintf("MACHINE CHECK: SRR0=%08x SRR1=%08x\n", frame.srr0, frame.srr1);
  exc_dump_registers(frame);
  exc_dump_code(frame);
  machine_check_report();
  panic("machine check exception");
}

// The three tests are not exclusive, and returning retries the instruction at SRR0. A DSISR of
// 0x00400000 is stepped over and returns, as it shares no bit with DSISR_FATAL; a fatal bit still
// ends in the panic after a missing translation has been restored.
void exc_dsi(ExceptionFrame& frame) {
  if ((frame.dsisr & DSISR_BREAKPOINT) != 0) step_over_data_breakpoint(frame);
  if ((frame.dsisr & DSISR_NO_TRANSLATION) != 0) page_fault(frame.dar, frame);
  if ((frame.dsisr & DSISR_FATAL) == 0) return;
  kprintf("DSI: SRR0=%08x SRR1=%08x DSISR=%08x DAR=%08x\n", frame.srr0, frame.srr1, frame.dsisr, frame.dar);
  exc_dump_registers(frame);
  panic("dsi");
}

void exc_isi(ExceptionFrame& frame) {
  kprintf("ISI\n");
  // For an instruction fetch the address that failed is SRR0 itself. The call comes back only if
  // an I/O mapping covers it.
  if ((frame.srr1 & SRR1_NO_TRANSLATION) != 0) return page_fault(frame.srr0, frame);
  kprintf("ISI: SRR0=%08x SRR1=%08x\n", frame.srr0, frame.srr1);
  exc_dump_registers(frame);
  panic("isi");
}

void exc_alignment(ExceptionFrame& frame) {
  kprintf("ALIGNMENT: SRR0=%08x SRR1=%08x DSISR=%08x DAR=%08x\n", frame.srr0, frame.srr1, frame.dsisr,
          frame.dar);
  exc_dump_registers(frame);
  exc_dump_code(frame);
  panic("alignment");
}

void exc_program(ExceptionFrame& frame) {
  kprintf("PROGRAM: SRR0=%08x SRR1=%08x\n", frame.srr0, frame.srr1);
  exc_dump_registers(frame);
  exc_dump_code(frame);
  panic("program");
}

void exc_system_call(ExceptionFrame& frame) {
  switch (frame.gpr[0]) {
    case cpu::SYSTEM_CALL_ENTER_CRITICAL:
      // The old interrupt bit is the result, so a nested call gets 0. The change is made in the
      // saved SRR1 and takes effect when the exception returns.
      frame.gpr[3] = frame.srr1 & MSR_EE;
      frame.srr1 &= ~MSR_EE;
      break;
    case cpu::SYSTEM_CALL_LEAVE_CRITICAL:
      frame.srr1 |= MSR_EE;
      break;
    case cpu::SYSTEM_CALL_OBTAIN_MUTEX:
      mutex_call(kthread_obtain_critical, frame);
      break;
    case cpu::SYSTEM_CALL_RELEASE_MUTEX:
      mutex_call(kthread_release_critical, frame);
      break;
    default:
      exc_dump_registers(frame);
      panic("system call");
  }
  // On return r3 holds the result and r4 is cleared, whichever call was made.
  frame.gpr[4] = 0;
}

// Leaves the frame as it is, so a trace bit set in SRR1 stays set and the next traced instruction
// comes here again.
void exc_trace(ExceptionFrame& frame) {
  kprintf("nia=%08x msr=%08x ctr=%08x r0=%08x\n", frame.srr0, frame.srr1, frame.ctr,
          static_cast<u32>(frame.gpr[0]));
}

void exc_breakpoint(ExceptionFrame& /*frame*/) { panic("iabrkpt"); }
void exc_system_management(ExceptionFrame& /*frame*/) { panic("smi"); }

}  // namespace zmx
