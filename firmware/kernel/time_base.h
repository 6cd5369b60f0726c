// The interval clocks: time since the board was reset, from the processor's time base. Any context.
#pragma once

#include "arch/types.h"

namespace zmx {

void tb_set_frequency(u32 hz);
u32 tb_frequency();

u64 tb_now();  // In ticks of the time base.
u64 tb_now_us();
u64 tb_now_ms();
u32 tb_now_ms32();  // Wraps after 49 days: only differences mean anything.

u64 tb_ticks_from_us(u64 us);
u64 tb_ticks_from_ms(u64 ms);

// Whether `now` is later than `deadline`, both from `tb_now_ms32`, also across its wrap.
constexpr bool is_past(u32 deadline, u32 now) { return static_cast<s32>(deadline - now) < 0; }

}  // namespace zmx
