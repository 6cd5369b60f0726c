// The interrupt controller of the system interface unit: 64 sources whose pending bits follow their lines.
#pragma once

#include "sim/engine/processor.h"

namespace sim {

class InterruptController final : public Device {
 public:
  explicit InterruptController(Processor& core) : core_(core) {}

  void MapInto(AddressMap& internal);
  void SetLine(unsigned source, bool asserted);

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  void Update() { core_.SetExternalInterrupt((lines_ & mask_) != 0); }

  Processor& core_;
  u64 lines_ = 0;  // Source 0 is the most significant bit.
  u64 mask_ = 0;
};

}  // namespace sim
