#include "board/machine_check.h"

#include "arch/cpu.h"
#include "arch/mpc8270.h"
#include "kernel/print.h"

namespace zmx {
namespace {

constexpr Register<u32> TESCR1{0x10040};
constexpr Register<u32> TESCR2{0x10044};
constexpr Register<u32> L_TESCR1{0x10048};
constexpr Register<u32> L_TESCR2{0x1004C};

// Writing ones clears the errors that were recorded.
constexpr u32 TESCR1_ERRORS = 0xFFFF1F00;
constexpr u32 TESCR2_ERRORS = 0xFFFFFFFF;

}  // namespace

void machine_check_enable() {
  internal_registers.Write(TESCR1, TESCR1_ERRORS);
  internal_registers.Write(L_TESCR1, TESCR1_ERRORS);
  internal_registers.Write(TESCR2, TESCR2_ERRORS);
  internal_registers.Write(L_TESCR2, TESCR2_ERRORS);
  cpu::machine_check_input_enable();
}

u32 machine_check_disable() { return cpu::machine_check_input_disable(); }

void machine_check_report() {
  machine_check_disable();
  printf("MACHINE CHECK: TESCR1=%08x TESCR2=%08x L_TESCR1=%08x L_TESCR2=%08x\n",
         internal_registers.Read(TESCR1), internal_registers.Read(TESCR2), internal_registers.Read(L_TESCR1),
         internal_registers.Read(L_TESCR2));
}

}  // namespace zmx
