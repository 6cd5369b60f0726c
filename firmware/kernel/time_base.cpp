#include "kernel/time_base.h"

#include "arch/cpu.h"

namespace zmx {
namespace {

u32 ticks_per_second;
u32 ticks_per_ms;
u32 ticks_per_us;

}  // namespace

void tb_set_frequency(u32 hz) {
  ticks_per_second = hz;
  ticks_per_ms = (hz + 500) / 1000;
  ticks_per_us = (hz + 500'000) / 1'000'000;
}

u32 tb_frequency() { return ticks_per_second; }

u64 tb_now() { return cpu::time_base(); }
u64 tb_now_us() { return tb_now() / ticks_per_us; }
u64 tb_now_ms() { return tb_now() / ticks_per_ms; }
u32 tb_now_ms32() { return static_cast<u32>(tb_now_ms()); }

u64 tb_ticks_from_us(u64 us) { return us * ticks_per_us; }
u64 tb_ticks_from_ms(u64 ms) { return ms * ticks_per_ms; }

}  // namespace zmx
