// The hosted processor. Exceptions are taken only where a board call lets time pass.
#include "arch/cpu.h"

#include "arch/hosted/board.h"

namespace zmx {
namespace hosted {
namespace {

constexpr u32 WHILE_DISABLED = PENDING_MACHINE_CHECK;
constexpr u32 WHILE_ENABLED = PENDING_MACHINE_CHECK | PENDING_EXTERNAL | PENDING_DECREMENTER;

}  // namespace

BoardCalls board;
u32 unmasked = WHILE_DISABLED;

void attach(const BoardCalls& calls) { board = calls; }

void take_exception(void (*handler)(ExceptionFrame&), ExceptionFrame& frame) {
  frame.srr1 = cpu::interrupts_disable() ? MSR_EE : 0;
  handler(frame);
  if ((frame.srr1 & MSR_EE) == 0) return;
  board.kernel_call(board.board);
  unmasked = WHILE_ENABLED;
}

void take_pending_exceptions() {
  ExceptionFrame frame;  // Only the machine check's report reads more of it than the machine state.
  while (const u32 pending = *board.pending & unmasked) {
    if ((pending & PENDING_MACHINE_CHECK) != 0) {
      *board.pending &= ~PENDING_MACHINE_CHECK;
      take_exception(exc_machine_check, frame = {});
    } else if ((pending & PENDING_EXTERNAL) != 0) {
      take_exception(intr_dispatch, frame);
    } else {
      *board.pending &= ~PENDING_DECREMENTER;
      take_exception(decrementer_tick, frame);
    }
  }
}

}  // namespace hosted

namespace cpu {
namespace {

using hosted::board;

constexpr u32 HID0_EMCP = 0x80000000;

// The image lies in host memory. As much card memory as the real one takes is kept clear all the same.
constexpr u32 NOMINAL_IMAGE_END = 17 << 20;

u32 hid0;
u32 dabr;

void begin_context(void* argument) {
  const Context& context = *static_cast<Context*>(argument);
  interrupts_enable();
  context.entry(context.argument);
}

}  // namespace

bool interrupts_enabled() { return hosted::unmasked == hosted::WHILE_ENABLED; }

bool interrupts_disable() {
  const bool were_enabled = interrupts_enabled();
  hosted::unmasked = hosted::WHILE_DISABLED;
  return were_enabled;
}

void interrupts_enable() {
  board.kernel_call(board.board);
  hosted::unmasked = hosted::WHILE_ENABLED;
  hosted::check_exceptions();
}

void system_call(SystemCall number, void* first, uintptr_t second) {
  ExceptionFrame frame;
  frame.gpr[0] = number;
  frame.gpr[3] = reinterpret_cast<uintptr_t>(first);
  frame.gpr[4] = second;
  hosted::take_exception(exc_system_call, frame);
  if (interrupts_enabled()) hosted::check_exceptions();
}

u64 time_base() {
  const u64 now = board.time_base(board.board);
  hosted::check_exceptions();
  return now;
}

s32 decrementer() { return board.decrementer(board.board); }
void set_decrementer(s32 value) { board.set_decrementer(board.board, value); }

void spin(u32 turns) {
  while (turns != 0) {
    turns = board.spin(board.board, turns, hosted::unmasked);
    hosted::check_exceptions();
  }
}

void doze() {
  hosted::unmasked = hosted::WHILE_ENABLED;
  board.wait(board.board, hosted::unmasked);
  hosted::check_exceptions();
}

void halt() {
  for (;;) board.wait(board.board, 0);
}

void note(const char* text, u32 size) { board.note(board.board, text, size); }

void machine_check_input_enable() { hid0 |= HID0_EMCP; }

u32 machine_check_input_disable() {
  const u32 previous = hid0;
  hid0 &= ~HID0_EMCP;
  return previous;
}

void context_create(Context& context, u32 /*stack_base*/, u32 /*stack_size*/) {
  context.host = board.create_context(board.board, &context.stack_limit);
}

void context_start(Context& context, void (*entry)(void*), void* argument) {
  context.entry = entry;
  context.argument = argument;
  board.start_context(board.board, context.host, begin_context, &context);
}

void context_switch(Context& /*from*/, Context& to) { board.switch_context(board.board, to.host); }

const void* stack_limit(const Context& context) { return context.stack_limit; }

u32 current_frame() { return 0; }
u32 saved_frame(const Context& /*context*/) { return 0; }

u32 image_end() { return NOMINAL_IMAGE_END; }

// The hosted processor has no vectors to move and reaches every physical address as it is.
void use_low_vectors() {}
void map_device_block(u32 /*address*/) {}

u32 data_breakpoint() { return dabr; }
void set_data_breakpoint(u32 value) { dabr = value; }

}  // namespace cpu
}  // namespace zmx

extern "C" [[gnu::visibility("default")]] void zmx_start(int argc, const char* const* argv,
                                                         const char* const* environment,
                                                         const zmx::hosted::BoardCalls* calls) {
  zmx::hosted::attach(*calls);
  zmx::environ = environment;
  zmx::board_start(argc, argv);
}
