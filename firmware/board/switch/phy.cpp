/*
 * Reads PHY registers over the MII management protocol by toggling two pins of port C for each
 * PHY. mii_read sends a preamble and a request, gives up the data line, checks that the PHY has
 * pulled it low, and clocks in 16 bits. There is no lock, so calls must not overlap.
 */
#include "board/switch/phy.h"

#include <array>

#include "arch/cpu.h"
#include "board/parallel_port.h"
#include "kernel/print.h"

namespace zmx {
namespace {

constexpr u32 LONG_DELAY = 400;
constexpr u32 SHORT_DELAY = 200;

constexpr int PREAMBLE_BITS = 32;
constexpr int FRAME_BITS = 14;
// In 14 bits this is start 01, read 10, address 10000 and register 00000; register 17 makes it
// 0x1A11.
constexpr u32 READ_FROM_ADDRESS_16 = 0x1A00;  // Both PHYs have that address, each on its own lines.
constexpr u32 REGISTER_MASK = 0x1F;
constexpr int TURN_AROUND_POLLS = 800;
constexpr int VALUE_BITS = 16;

// A pair of lines of port C.
struct ManagementBus {
  u32 clock;
  u32 data;

  void Pulse() const {
    port_c.Set(clock);
    cpu::spin(LONG_DELAY);
    port_c.Clear(clock);
    cpu::spin(LONG_DELAY);
  }

  void SendRequest(u32 frame) const {
    port_c.MakeOutputs(clock | data);
    port_c.Write(clock | data, data);
    for (int bit = 0; bit < PREAMBLE_BITS; ++bit) Pulse();

    for (int bit = FRAME_BITS - 1; bit >= 0; --bit) {
      // Data changes while the clock is low, so it is settled at the rising edge.
      port_c.Write(data, (frame >> bit & 1) != 0 ? data : 0);
      cpu::spin(SHORT_DELAY);
      port_c.Set(clock);
      cpu::spin(SHORT_DELAY);
      port_c.Clear(clock);
    }
  }

  // Whether the PHY took the data line over.
  bool TurnAround() const {
    port_c.MakeInputs(data);
    cpu::spin(LONG_DELAY);
    Pulse();
    for (int poll = 0; poll < TURN_AROUND_POLLS; ++poll)
      if (!port_c.IsHigh(data)) return true;
    return false;
  }

  u16 ReceiveValue() const {
    u16 value = 0;
    for (int bit = 0; bit < VALUE_BITS; ++bit) {
      Pulse();
      // Sampled after the clock has fallen again, most significant bit first.
      value = static_cast<u16>(value << 1 | (port_c.IsHigh(data) ? 1 : 0));
    }
    return value;
  }

  void Idle() const {
    // Set before the data pin becomes an output, so the line is driven high from the start.
    port_c.Set(clock | data);
    port_c.MakeOutputs(data);
  }
};

constexpr std::array<ManagementBus, PHY_COUNT> BUSES = {{{0x04000000, 0x08000000}, {0x00100000, 0x00200000}}};

}  // namespace

void phy_lines_init() {
  for (const ManagementBus& lines : BUSES) {
    port_c.Clear(lines.clock | lines.data);
    port_c.MakeOutputs(lines.clock | lines.data);
  }
}

std::optional<u16> mii_read(u32 phy, u32 reg) {
  const ManagementBus& lines = BUSES[phy];
  lines.SendRequest(READ_FROM_ADDRESS_16 | (reg & REGISTER_MASK));
  if (!lines.TurnAround()) {
    printf("Turn Around Timeout (%d)\n\r", 1);
    return std::nullopt;
  }
  const u16 value = lines.ReceiveValue();
  lines.Idle();
  return value;
}

}  // namespace zmx
