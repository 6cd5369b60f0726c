// The core's machine state and special-purpose registers.
#pragma once

#include "arch/powerpc/layout.h"
#include "arch/types.h"

namespace zmx::cpu {

enum SpecialRegister : u32 {
  DEC = 22,
  SDR1 = 25,
  SPRG3 = 275,  // The running context.
  DBAT2U = 540,
  DBAT2L = 541,
  HID0 = 1008,
  DABR = 1013,
};

template <SpecialRegister NUMBER>
u32 read_special() {
  u32 value;
  asm volatile("mfspr %0, %1" : "=r"(value) : "n"(NUMBER));
  return value;
}

template <SpecialRegister NUMBER>
void write_special(u32 value) {
  asm volatile("sync; mtspr %0, %1; isync" : : "n"(NUMBER), "r"(value) : "memory");
}

inline u32 read_machine_state() {
  u32 state;
  asm volatile("mfmsr %0" : "=r"(state) : : "memory");
  return state;
}

inline void write_machine_state(u32 state) {
  asm volatile("sync; mtmsr %0; isync" : : "r"(state) : "memory");
}

}  // namespace zmx::cpu
