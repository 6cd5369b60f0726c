// The route table as it is pieced together at start-up, from battery SRAM and from the other controllers.
// The lowest priority value wins. Under the multimaster mutex.
#pragma once

#include <array>
#include <optional>

#include "router/take/route_types.h"

namespace zmx {

class TStartupRouteTable {
 public:
  // Of two equal priorities the later offer counts.
  void Offer(TSrcDest destination, u16 value, TLevelIdx level, u32 priority) {
    if (destination >= MAX_DESTS) return;
    Slot& slot = slots_[level][destination];
    if (slot.fixed || (slot.offered && slot.priority < priority)) return;
    slot = {.priority = priority, .value = value, .offered = true};
  }

  // The destination has changed live, so whatever is offered for it is out of date.
  void Fix(TSrcDest destination, TLevelIdx level) { slots_[level][destination].fixed = true; }

  // Nothing for a slot that is fixed.
  std::optional<u16> Get(TSrcDest destination, TLevelIdx level) const {
    const Slot& slot = slots_[level][destination];
    if (slot.fixed) return std::nullopt;
    return slot.value;
  }

 private:
  struct Slot {
    u32 priority = 0;
    u16 value = 0;
    bool offered = false;
    bool fixed = false;
  };

  std::array<std::array<Slot, MAX_DESTS>, MAX_LEVS> slots_{};
};

}  // namespace zmx
