#include "kernel/register_dump.h"

#include "kernel/io_map.h"
#include "kernel/print.h"
#include "kernel/thread.h"
#include "kernel/traceback.h"

namespace zmx {

void exc_dump_registers(const ExceptionFrame& frame) {
  constexpr u32 REGISTERS_IN_LINE = 8;
  for (u32 first = 0; first < frame.gpr.size(); first += REGISTERS_IN_LINE) {
    const auto r = [&](u32 i) { return static_cast<u32>(frame.gpr[first + i]); };
    kprintf("R%02u: %08x %08x %08x %08x %08x %08x %08x %08x\n", first, r(0), r(1), r(2), r(3), r(4), r(5),
            r(6), r(7));
  }
  kprintf("CTR: %08x XER: %08x CR: %08x\n", frame.ctr, frame.xer, frame.cr);
  if (const kthread* thread = kthread_current())
    kprintf("[%.16s, %08x]\n", thread->name.c_str(), thread->stack_base);
  walk_stack(static_cast<u32>(frame.gpr[1]), 0, top_of_memory(), [](const StackFrame& stack) {
    kprintf("%08x: BC=%08x LR=%08x\n", stack.address, stack.back_chain, stack.link_save);
  });
}

void exc_dump_code(const ExceptionFrame& frame) {
  constexpr u32 BLOCK_SIZE = 32;
  const u32 first = frame.srr0 / BLOCK_SIZE * BLOCK_SIZE - BLOCK_SIZE;
  for (u32 address = first; address != first + 3 * BLOCK_SIZE; address += sizeof(u32))
    if (address < top_of_memory()) kprintf("%08x: %08x\n", address, bus::read32(address));
}

}  // namespace zmx
