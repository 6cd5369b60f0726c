// The SiI0680 ATA controller, device 11 on the PCI bus. Channel 0 is empty; channel 1 has the compact flash.
#pragma once

#include "sim/board/compact_flash.h"
#include "sim/board/pci_bridge.h"

namespace sim {

class Sii0680 final : public PciFunction {
 public:
  static constexpr PciBridge::Place PLACE = {.device = 11};

  Sii0680(Mpc8270& chip, PciBridge& bridge, CompactFlash& card);

  // A word of the register window.
  u32 Word(u32 offset) const;

  u32 Read(Hit hit, unsigned bytes) override;
  void Write(Hit hit, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  void UpdateInterrupt();

  Mpc8270& chip_;
  CompactFlash& card_;
  std::array<u32, 64> words_{};
};

}  // namespace sim
