// The registers of the three switch chips, and the SPI link to them, which is driven bit by bit.
//
// The switch mutex is held around every access. A change of control needs it in the FPGA's interrupt thread,
// so the slower users hold it for one access at a time.
#pragma once

#include <optional>

#include "kernel/mutex.h"

namespace zmx {

inline constexpr u32 SWITCH_CHIP_COUNT = 3;

struct SwitchRegister {
  u8 page;
  u8 offset;
  u8 bytes;
};

namespace switch_reg {

inline constexpr SwitchRegister MODE{0x00, 0x00, 1};
inline constexpr u8 MODE_SETTING_UP = 0xF1;
inline constexpr u8 MODE_RUNNING = 0xF3;

inline constexpr SwitchRegister REPEATER{0x00, 0x03, 1};
inline constexpr u8 REPEATER_ON = 0x20;

// Ports 24-26 have no PHY in the chip, so they are told their state.
constexpr SwitchRegister state_override(u32 port) { return {0x00, static_cast<u8>(0xA0 + port), 1}; }
inline constexpr u8 OVERRIDE_MII_PORT = 0xC7;
inline constexpr u8 OVERRIDE_ENABLE = 0x40;
inline constexpr u8 OVERRIDE_GIGABIT = 0x08;
inline constexpr u8 OVERRIDE_SPEED_MASK = 0x0C;
inline constexpr u8 OVERRIDE_FULL_DUPLEX = 0x02;
inline constexpr u8 OVERRIDE_LINK = 0x01;

constexpr SwitchRegister port_control(u32 port) { return {0x00, static_cast<u8>(0xD0 + port), 1}; }

// A bit for each port.
inline constexpr SwitchRegister LINKS_UP{0x01, 0x10, 4};
inline constexpr SwitchRegister AT_100_MBIT{0x01, 0x18, 4};
inline constexpr SwitchRegister FULL_DUPLEX{0x01, 0x1C, 4};
inline constexpr SwitchRegister PAUSED{0x01, 0x20, 4};

inline constexpr SwitchRegister SEARCH_CONTROL{0x05, 0x20, 1};
inline constexpr u8 SEARCH_RUNNING = 0x80;
inline constexpr SwitchRegister SEARCH_RESULT{0x05, 0x24, 8};

constexpr SwitchRegister phy_control(u32 port) { return {static_cast<u8>(0x10 + port), 0x00, 2}; }
inline constexpr u16 PHY_FIXED_100_FULL = 0x2100;

// The ports to which this one may forward.
constexpr SwitchRegister vlan(u32 port) { return {0x31, static_cast<u8>(4 * port), 4}; }

inline constexpr SwitchRegister AGING_CONTROL{0x43, 0x00, 1};
inline constexpr u8 AGING_START = 0x81;
inline constexpr SwitchRegister AGING_PORTS{0x43, 0x08, 4};

constexpr u8 counter_page(u32 port) { return static_cast<u8>(0x50 + port); }

}  // namespace switch_reg

extern kthread_mutex switch_mutex;

void switch_lines_init();

// These want the mutex held. Nothing confirms a write.
void switch_reg_transfer(u32 chip, SwitchRegister reg, u64 value);
void switch_reg_write_all(SwitchRegister reg, u64 value);
void switch_forget_addresses(u32 ports);  // On every chip.

// Waiting out a dead chip takes seconds.
enum class ReportFailure : bool { NO, YES };
std::optional<u64> switch_reg_read(u32 chip, SwitchRegister reg, ReportFailure report = ReportFailure::NO);

// Takes the mutex for each of up to three attempts, and names the chip on the console when all fail.
std::optional<u64> switch_reg_read_retrying(u32 chip, SwitchRegister reg);

}  // namespace zmx
