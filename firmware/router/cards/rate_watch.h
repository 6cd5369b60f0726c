// Decides when the changing rates of one card's inputs are worth a trap: once a new rate has held for a
// while, together with any others that settle soon after. The trap is withdrawn again a little later.
#pragma once

#include <array>
#include <optional>

#include "router/cards/frame_layout.h"
#include "router/cards/polled_deadline.h"

namespace zmx {

class RateWatch {
 public:
  using Rates = std::array<u16, MAX_ZMXIO_INPUTS>;

  // For each reading. True when the trap is to be raised, false when it is to be cleared.
  std::optional<bool> Update(const Rates& rates, u32 now);

  const Rates& rates() const { return rates_; }

 private:
  bool HasSettledChange(const Rates& rates, u32 now);

  Rates rates_{};
  std::array<PolledDeadline, MAX_ZMXIO_INPUTS> settle_deadlines_{};
  PolledDeadline group_deadline_;
  PolledDeadline hold_deadline_;
};

}  // namespace zmx
