// From a vector to its handler, and the one handler that belongs to the processor alone: the lazy switch of
// the floating-point registers.
#include "arch/exceptions.h"

#include "arch/powerpc/context.h"
#include "arch/powerpc/registers.h"

extern "C" void save_floating_point(zmx::cpu::FloatingPointState* state);
extern "C" void load_floating_point(const zmx::cpu::FloatingPointState* state);

namespace zmx {
namespace {

static_assert(offsetof(ExceptionFrame, srr0) == FRAME_SRR0 - FRAME_RECORD);
static_assert(offsetof(ExceptionFrame, dar) == FRAME_DAR - FRAME_RECORD);
static_assert(offsetof(ExceptionFrame, gpr) == FRAME_GPR(0) - FRAME_RECORD);
static_assert(sizeof(ExceptionFrame) == FRAME_SIZE - FRAME_RECORD && FRAME_SIZE % 16 == 0);
static_assert(offsetof(cpu::FloatingPointState, status) == FLOATING_POINT_STATUS);

constexpr u64 SAVED_MARK = u64{0xDEADBEEF} << 32;  // Tells a saved state from a fresh one in a memory dump.

cpu::FloatingPointState* floating_point_owner;  // Whose values are in the registers.

void exc_fp_unavailable(ExceptionFrame& frame) {
  frame.srr1 |= MSR_FP;
  cpu::FloatingPointState& wanted =
      reinterpret_cast<cpu::Context*>(cpu::read_special<cpu::SPRG3>())->floating_point;
  if (floating_point_owner == &wanted) return;

  cpu::write_machine_state(cpu::read_machine_state() | STATE_FLOATING_POINT);
  if (floating_point_owner != nullptr) {
    save_floating_point(floating_point_owner);
    floating_point_owner->status = SAVED_MARK | static_cast<u32>(floating_point_owner->status);
  }
  load_floating_point(&wanted);
  floating_point_owner = &wanted;
}

constexpr u32 VECTOR_SIZE = 0x100;

// By vector. The gaps have no code that comes here.
constexpr auto HANDLERS = [] {
  std::array<void (*)(ExceptionFrame&), 0x15> handlers{};
  handlers[0x01] = exc_system_reset;
  handlers[0x02] = exc_machine_check;
  handlers[0x03] = exc_dsi;
  handlers[0x04] = exc_isi;
  handlers[0x05] = intr_dispatch;
  handlers[0x06] = exc_alignment;
  handlers[0x07] = exc_program;
  handlers[0x08] = exc_fp_unavailable;
  handlers[0x09] = decrementer_tick;
  handlers[0x0C] = exc_system_call;
  handlers[0x0D] = exc_trace;
  handlers[0x13] = exc_breakpoint;
  handlers[0x14] = exc_system_management;
  return handlers;
}();

}  // namespace

extern "C" void exception_dispatch(u32 vector, ExceptionFrame* frame) {
  HANDLERS[vector / VECTOR_SIZE](*frame);
}

}  // namespace zmx
