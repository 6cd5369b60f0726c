// The FPGA's register block: its interrupt logic and straps, and the decoder in which the models of its
// parts (UARTs, F-Link, references, fans) claim their words. Any other word holds what was written.
// Until it is configured it reads 0, and writes go to its configuration port.
#pragma once

#include "sim/board/mpc8270.h"

namespace sim {

class Fpga final : public Device {
 public:
  static constexpr u32 BASE = 0xE9000000;

  struct Straps {
    bool master_mode = false;
    bool router_enabled = true;  // DIP switch 1.
    u8 controller_address = 0;
  };

  Fpga(Mpc8270& chip, Straps straps);

  // By byte offset, in units of a word. The parts are reset whenever the FPGA loses its configuration.
  AddressMap& registers() { return registers_; }

  void SetConfigurationPort(Device& port) { configuration_port_ = &port; }
  void SetConfigured(bool configured);
  bool configured() const { return configured_; }

  // Bits of the interrupt status. An event latches, also while masked, until the status is read; a level
  // stays for as long as its cause.
  void RaiseEvents(u32 bits);
  void SetLevels(u32 bits, bool asserted);

  // A word that no part claims, by its index.
  u32 Word(u32 index) const { return words_.Load(4 * index, 4); }

  Straps& straps() { return straps_; }

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override { SetConfigured(false); }

 private:
  void UpdateInterrupt();

  Mpc8270& chip_;
  Straps straps_;
  Ram words_;
  AddressMap registers_;
  Device* configuration_port_ = nullptr;
  bool configured_ = false;
  u32 events_ = 0;
  u32 levels_ = 0;
  u32 enabled_ = 0;
};

}  // namespace sim
