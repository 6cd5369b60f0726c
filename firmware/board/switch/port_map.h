// What is wired to each port of the switch chips.
#pragma once

#include <array>

#include "board/switch/ethernet_switch.h"
#include "board/switch/switch_registers.h"

namespace zmx {

inline constexpr u32 SWITCH_PORT_COUNT = 27;
inline constexpr u32 SWITCH_CARD_PORT_COUNT = 24;  // They come first.
inline constexpr u32 SWITCH_MII_PORT = 24;
inline constexpr std::array<u32, 2> SWITCH_GIGABIT_PORTS = {25, 26};

inline constexpr u32 SWITCH_ALL_PORTS = (1u << SWITCH_PORT_COUNT) - 1;
inline constexpr u32 SWITCH_CARD_PORTS = (1u << SWITCH_CARD_PORT_COUNT) - 1;

// The other gigabit ports chain the chips, and the other MII ports are unused.
inline constexpr SwitchPort CONTROLLER_PORT{0, SWITCH_MII_PORT};
inline constexpr SwitchPort REAR_UPLINK{0, 25};
inline constexpr SwitchPort FRONT_UPLINK{2, 26};

// The F-Link address of the card on each port. The last three of a row only mark ports without a card.
inline constexpr std::array<std::array<u8, SWITCH_PORT_COUNT>, SWITCH_CHIP_COUNT> SWITCH_PORT_MAP = {{
    {0x09, 0x01, 0x08, 0x00, 0x68, 0x63, 0x65, 0x61, 0x2F, 0x27, 0x2E, 0x26, 0x2D, 0x25,
     0x2C, 0x24, 0x2B, 0x23, 0x2A, 0x22, 0x29, 0x21, 0x28, 0x20, 0x70, 0x80, 0x81},
    {0x1D, 0x15, 0x1C, 0x14, 0x1B, 0x13, 0x1A, 0x12, 0x19, 0x11, 0x18, 0x10, 0x0F, 0x07,
     0x0E, 0x06, 0x0D, 0x05, 0x0C, 0x04, 0x0B, 0x03, 0x0A, 0x02, 0x82, 0x83, 0x84},
    {0x3F, 0x37, 0x3E, 0x36, 0x3D, 0x35, 0x3C, 0x34, 0x3B, 0x33, 0x3A, 0x32, 0x39, 0x31,
     0x38, 0x30, 0x64, 0x60, 0x69, 0x62, 0x1F, 0x17, 0x1E, 0x16, 0x85, 0x86, 0x87},
}};

constexpr std::optional<SwitchPort> switch_port_of_address(u32 address) {
  for (u32 chip = 0; chip < SWITCH_CHIP_COUNT; ++chip)
    for (u32 port = 0; port < SWITCH_PORT_COUNT; ++port)
      if (SWITCH_PORT_MAP[chip][port] == address) return SwitchPort{chip, port};
  return std::nullopt;
}

}  // namespace zmx
