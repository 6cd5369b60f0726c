// What the processor calls: the image's start and the exception handlers. The layers above supply them.
// Handlers run on the interrupted stack with interrupts off.
#pragma once

#include <array>
#include <optional>

#include "arch/types.h"

namespace zmx {

// The interrupted state. A handler's changes take effect when it returns.
struct ExceptionFrame {
  u32 srr0;  // The interrupted instruction.
  u32 srr1;  // The interrupted machine state.
  u32 ctr;
  u32 xer;
  u32 cr;
  u32 lr;
  u32 dsisr;  // Why a data access failed,
  u32 dar;    // and at which address.
  std::array<uintptr_t, 32> gpr;
};

inline constexpr u32 MSR_EE = 0x8000;  // External interrupts and the decrementer.
inline constexpr u32 MSR_FP = 0x2000;

inline constexpr u32 DSISR_NO_TRANSLATION = 0x40000000;
inline constexpr u32 DSISR_STORE = 0x02000000;

// The boot loader's environment: "name=value" strings, then a null pointer.
extern const char* const* environ;

[[noreturn]] void board_start(int argc, const char* const* argv);

void exc_system_reset(ExceptionFrame& frame);
void exc_machine_check(ExceptionFrame& frame);
void exc_dsi(ExceptionFrame& frame);
void exc_isi(ExceptionFrame& frame);
void intr_dispatch(ExceptionFrame& frame);
void exc_alignment(ExceptionFrame& frame);
void exc_program(ExceptionFrame& frame);
void decrementer_tick(ExceptionFrame& frame);
void exc_system_call(ExceptionFrame& frame);
void exc_trace(ExceptionFrame& frame);
void exc_breakpoint(ExceptionFrame& frame);
void exc_system_management(ExceptionFrame& frame);

// The physical page that the page table holds for an address: what a translation miss reloads.
std::optional<u32> pte_lookup(u32 effective_address);

}  // namespace zmx
