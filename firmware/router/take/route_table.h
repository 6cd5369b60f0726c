// The route store: the source, redundancy mode and lock of every destination, as last written. Sources and
// modes are written through to battery SRAM; locks do not survive a restart. Any thread, under its own mutex.
#pragma once

#include "kernel/mutex.h"
#include "router/take/xpt_batch.h"

namespace zmx {

class RouteTable {
 public:
  // From battery SRAM. What no router could hold becomes 0.
  void LoadRouteMemory();

  // NO_SOURCE for a destination that does not exist.
  u16 Get(TSrcDest destination, TLevelIdx level) const;
  void GetRange(TSrcDest first, TLevelIdx level, std::span<u16> values) const;

  // Changes are traced and logged, unless quiet. False for a destination that does not exist.
  bool Set(TSrcDest destination, u16 value, TLevelIdx level, bool quiet);
  void SetList(std::span<const TSrcDest> destinations, std::span<const u16> values, TLevelIdx level);

  bool HasOutputOnRedundantPath() const;

 private:
  void Store(TSrcDest destination, u16 value, TLevelIdx level);

  mutable kthread_mutex mutex_;
  std::array<std::array<u16, MAX_DESTS>, MAX_LEVS> values_{};
};

}  // namespace zmx
