// The MPC8270's internal register block and the few of its registers that more than one driver uses.
// A driver declares its own registers beside its code.
#pragma once

#include "arch/bus.h"

namespace zmx {

inline constexpr u32 INTERNAL_BASE = 0xE8000000;
inline constexpr RegisterBlock internal_registers{INTERNAL_BASE};
inline constexpr RegisterBlock dual_port_ram{INTERNAL_BASE};  // Its first 64 KB.

// A buffer descriptor of the communications processor, for every kind of channel.
inline constexpr u32 BD_SIZE = 8;
inline constexpr Register<u16> BD_STATUS{0};
inline constexpr Register<u16> BD_LENGTH{2};
inline constexpr Register<u32> BD_BUFFER{4};
inline constexpr u16 BD_EMPTY = 0x8000;  // Receive: the controller owns it.
inline constexpr u16 BD_READY = 0x8000;  // Transmit: likewise.
inline constexpr u16 BD_WRAP = 0x2000;
inline constexpr u16 BD_INTERRUPT = 0x1000;

// Baud-rate generators 1-8.
constexpr Register<u32> brg_register(u32 generator) {
  return {generator <= 4 ? 0x119F0 + 4 * (generator - 1) : 0x115F0 + 4 * (generator - 5)};
}
inline constexpr u32 BRG_ENABLE = 0x10000;

}  // namespace zmx
