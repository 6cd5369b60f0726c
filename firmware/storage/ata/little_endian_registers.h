// The 32-bit registers of the PCI side, whose bytes lie in the opposite order to the processor's.
#pragma once

#include "arch/bus.h"
#include "base/bytes.h"

namespace zmx {

class LittleEndianRegisters {
 public:
  constexpr LittleEndianRegisters() = default;
  constexpr explicit LittleEndianRegisters(RegisterBlock block) : block_(block) {}

  constexpr u32 base() const { return block_.base(); }

  u32 Read(Register<u32> r) const { return swap_bytes(block_.Read(r)); }
  void Write(Register<u32> r, u32 value) const { block_.Write(r, swap_bytes(value)); }

  // Not atomic: a register that threads share needs a lock around these.
  void Modify(Register<u32> r, u32 mask, u32 value) const {
    block_.Modify(r, swap_bytes(mask), swap_bytes(value));
  }
  void SetBits(Register<u32> r, u32 bits) const { Modify(r, bits, bits); }
  void ClearBits(Register<u32> r, u32 bits) const { Modify(r, bits, 0); }

 private:
  RegisterBlock block_;
};

}  // namespace zmx
