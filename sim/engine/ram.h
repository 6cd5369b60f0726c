// Memory on the bus: main memory, dual-port RAM, and registers that only hold what was written. Models
// reach it directly, as DMA does. A model that the hardware lets poll a descriptor watches it instead.
#pragma once

#include "sim/engine/bus.h"
#include "sim/engine/store.h"

namespace sim {

class Ram final : public Device {
 public:
  class Watcher {
   public:
    // After the processor wrote into the watched range through the bus.
    virtual void OnRamWrite(u32 offset) = 0;

   protected:
    ~Watcher() = default;
  };

  // Accesses past the end go to `beyond`.
  Ram(size_t size, Device& beyond) : store_(size), beyond_(beyond) {}

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;

  // Empty unless the whole range lies inside.
  std::span<u8> Range(u32 offset, size_t size) const;

  // A model's own accesses. They wake no watcher; outside the memory they read 0 and write nothing.
  u32 Load(u32 offset, unsigned bytes) const;
  void Save(u32 offset, unsigned bytes, u32 value);

  // A watcher has one range; a second call moves it.
  void Watch(Watcher& watcher, u32 offset, u32 size);

  void Clear();
  std::span<u8> bytes() const { return store_.bytes(); }

 private:
  struct WatchedRange {
    Watcher* watcher;
    u32 offset;
    u32 size;
  };

  Store store_;
  Device& beyond_;
  std::vector<WatchedRange> watches_;
};

}  // namespace sim
