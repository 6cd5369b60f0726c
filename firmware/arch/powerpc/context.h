// A thread's saved registers. A switch happens inside a function call, so it keeps only what a call must
// preserve; the floating-point registers move only when a second thread uses the unit.
#pragma once

#include <array>

#include "arch/types.h"

namespace zmx::cpu {

struct FloatingPointState {
  std::array<u64, 32> registers{};
  u64 status = 0;  // FPSCR is its low word.
};

// switch.S knows the offsets, from layout.h.
struct Context {
  u32 stack_pointer = 0;
  u32 resume_address = 0;
  u32 condition = 0;
  u32 reservation = 0;  // Where the switch stores to cancel a load-and-reserve.
  u32 r2 = 0;
  std::array<u32, 19> r13_to_r31{};
  u32 stack_base = 0;
  u32 stack_top = 0;
  FloatingPointState floating_point;
};

}  // namespace zmx::cpu
