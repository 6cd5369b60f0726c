// Devices and address decoding. An access is a table look-up and a virtual call: it never allocates and
// never searches. Values are as the big-endian processor sees them.
#pragma once

#include "sim/engine/types.h"

namespace sim {

class Device : Pinned {
 public:
  virtual ~Device() = default;

  // `bytes` is 1, 2 or 4. They run on the firmware's stack and must not run the engine.
  virtual u32 Read(u32 offset, unsigned bytes) = 0;
  virtual void Write(u32 offset, unsigned bytes, u32 value) = 0;

  // The board was reset or lost power: back to the power-up state, timers cancelled. May come repeatedly.
  virtual void Reset() {}
};

// Routes a range of addresses to devices, in units of a power of two.
class AddressMap final : public Device {
 public:
  // Addresses that nothing claims go to `otherwise`, unchanged.
  AddressMap(u64 size, u32 granule, Device& otherwise);

  // The device sees `address - origin`. A later claim replaces an earlier one.
  void Map(u32 base, u64 size, Device& device, u32 origin);
  void Map(u32 base, u64 size, Device& device) { Map(base, size, device, base); }
  void Unmap(u32 base, u64 size);

  u32 Read(u32 address, unsigned bytes) override {
    const Target& target = Find(address);
    return target.device->Read(address - target.origin, bytes);
  }
  void Write(u32 address, unsigned bytes, u32 value) override {
    const Target& target = Find(address);
    target.device->Write(address - target.origin, bytes, value);
  }

  // Resets every device that was ever mapped.
  void Reset() override;

 private:
  struct Target {
    Device* device;
    u32 origin;
    bool operator==(const Target&) const = default;
  };

  const Target& Find(u32 address) const {
    const size_t granule = address >> shift_;
    return targets_[granule < table_.size() ? table_[granule] : 0];
  }
  void Fill(u32 base, u64 size, size_t target);

  unsigned shift_;
  std::vector<Target> targets_;  // The first takes what nothing claims.
  std::vector<u8> table_;
};

}  // namespace sim
