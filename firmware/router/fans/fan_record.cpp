/*
 * Turns raw good or bad readings into single reports of lasting changes.
 */
#include "router/fans/fan_record.h"

#include <utility>

namespace zmx {
namespace {

constexpr u32 PERSISTENCE_MS = 5000;

}  // namespace

void DebouncedCondition::Restart(u32 now, u32 grace_ms) {
  reported_good_ = false;
  deadline_.Start(now, grace_ms);
}

bool DebouncedCondition::Update(bool good, u32 now) {
  if (good) {
    deadline_.Stop();
    return !std::exchange(reported_good_, true);
  }
  deadline_.StartIfIdle(now, PERSISTENCE_MS);
  // The flag is cleared only once the deadline has passed, so a fault is reported once, and not
  // before a good report.
  return deadline_.Passed(now) && std::exchange(reported_good_, false);
}

}  // namespace zmx
