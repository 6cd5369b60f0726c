/*
 * Routes each access by whether the FPGA is configured, then by width and offset: a few registers
 * are answered here and the other words go to the address map. Latched events, live levels and the
 * enable mask together decide one interrupt line, and whatever changes them calls UpdateInterrupt
 * afterwards.
 */
#include "sim/board/fpga.h"

namespace sim {
namespace {

constexpr u32 CHIP_SELECT_SIZE = 16 << 20;
constexpr u32 DECODED_SIZE = 0x2000;
constexpr u32 WORDS_SIZE = 4 * 0x10000;
constexpr unsigned INTERRUPT_SOURCE = 17;

enum Offset : u32 {
  VERSION = 0x44,
  STRAPS = 0x1C08,
  CONTROLLER_ADDRESS = 0x1C0C,
  INTERRUPT_STATUS = 0x1F80,
  INTERRUPT_ENABLE = 0x1F84,
};

constexpr u32 VERSION_WORD = 0x400 | 215;  // 2.15; only the low ten bits are the version.
constexpr u32 STRAP_ROUTER_ENABLED = 0x1;
constexpr u32 STRAP_SLAVE_MODE = 0x4;

}  // namespace

Fpga::Fpga(Mpc8270& chip, Straps straps)
    : chip_(chip), straps_(straps), words_(WORDS_SIZE, chip.nothing()), registers_(DECODED_SIZE, 4, words_) {
  chip.bus().Map(BASE, CHIP_SELECT_SIZE, *this);
}

void Fpga::SetConfigured(bool configured) {
  configured_ = configured;
  if (!configured) {
    // Parts may call SetLevels while they reset, as the F-Link does. The flag is already false by
    // then, so no level can be raised.
    registers_.Reset();
    words_.Clear();
    events_ = levels_ = enabled_ = 0;
  }
  UpdateInterrupt();
}

void Fpga::RaiseEvents(u32 bits) {
  if (configured_) events_ |= bits;
  UpdateInterrupt();
}

void Fpga::SetLevels(u32 bits, bool asserted) {
  // Raising needs a configured FPGA; lowering works at any time.
  levels_ = asserted && configured_ ? levels_ | bits : levels_ & ~bits;
  UpdateInterrupt();
}

void Fpga::UpdateInterrupt() {
  chip_.interrupts().SetLine(INTERRUPT_SOURCE, ((events_ | levels_) & enabled_) != 0);
}

u32 Fpga::Read(u32 offset, unsigned bytes) {
  if (!configured_) return 0;
  if (bytes != 4) return chip_.nothing().Read(offset, bytes);
  switch (offset) {
    case VERSION:
      return VERSION_WORD;
    case STRAPS:
      // The second strap is inverted: the default straps, router enabled and not master, read as
      // 0x5.
      return (straps_.router_enabled ? STRAP_ROUTER_ENABLED : 0) |
             (straps_.master_mode ? 0 : STRAP_SLAVE_MODE);
    case CONTROLLER_ADDRESS:
      return straps_.controller_address;
    case INTERRUPT_ENABLE:
      return enabled_;
    case INTERRUPT_STATUS: {
      // Reading clears events but not levels, and masked bits show too: event 0x100 with level 0x1
      // reads 0x101, then 0x1.
      const u32 status = std::exchange(events_, 0) | levels_;
      UpdateInterrupt();
      return status;
    }
    default:
      return registers_.Read(offset, bytes);
  }
}

void Fpga::Write(u32 offset, unsigned bytes, u32 value) {
  if (!configured_) {
    if (configuration_port_ != nullptr) configuration_port_->Write(offset, bytes, value);
  } else if (bytes != 4) {
    chip_.nothing().Write(offset, bytes, value);
  } else if (offset == INTERRUPT_ENABLE) {
    enabled_ = value;
    // An event that latched while masked raises the line as soon as it is enabled.
    UpdateInterrupt();
  } else {
    registers_.Write(offset, bytes, value);
  }
}

}  // namespace sim
