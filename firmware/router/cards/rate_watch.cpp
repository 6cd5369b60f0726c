/*
 * Chains three kinds of deadline: a new rate must hold for 5 s, the first to do so opens a group
 * of 1 s, and the trap raised at its end is withdrawn 10 s later. A change at 0 ms is thus raised
 * soon after 6000 ms and cleared soon after 16000 ms, as readings come in.
 */
#include "router/cards/rate_watch.h"

#include "router/cards/signal_status.h"

namespace zmx {
namespace {

constexpr u32 SETTLE_MS = 5000;
constexpr u32 GROUP_MS = 1000;
constexpr u32 HOLD_MS = 10000;

}  // namespace

std::optional<bool> RateWatch::Update(const Rates& rates, u32 now) {
  // Must come before rates_ is replaced, because it compares the new reading with the previous
  // one.
  const bool settled = HasSettledChange(rates, now);
  rates_ = rates;
  if (settled) group_deadline_.StartIfIdle(now, GROUP_MS);

  if (group_deadline_.Passed(now)) {
    group_deadline_.Stop();
    if (settled) {
      settle_deadlines_ = {};
      hold_deadline_.Start(now, HOLD_MS);
      return true;
    }
  }
  if (!hold_deadline_.Passed(now)) return std::nullopt;
  hold_deadline_.Stop();
  return false;
}

// The loss of a signal is no change of rate, but its return is.
bool RateWatch::HasSettledChange(const Rates& rates, u32 now) {
  bool settled = false;
  for (size_t input = 0; input < rates.size(); ++input) {
    PolledDeadline& deadline = settle_deadlines_[input];
    if (rates[input] == RATE_NO_LOCK) {
      deadline.Stop();
    } else if (rates[input] != rates_[input]) {
      deadline.Start(now, SETTLE_MS);
    }
    settled |= deadline.Passed(now);
  }
  return settled;
}

}  // namespace zmx
