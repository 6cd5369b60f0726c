/*
 * Keeps the record of what each bus slot shows in step with the card. SetBusEntry changes the
 * record alone, while ClearBusEntries also writes the release to the card. The record changes
 * under the card lock, which this code does not hold across the register write.
 */
#include "router/cards/monitor_card.h"

#include <algorithm>

#include "router/cards/card_registers.h"
#include "router/cards/router_locks.h"

namespace zmx {
namespace {

constexpr u16 ALIVE = 32;        // In REG_TYPE_STATUS. Only that it can be read matters.
constexpr u16 RELEASE_SLOT = 1;  // In REG_TYPE_MON_BUS_RELEASE. Takes the slot's number, from 1.

}  // namespace

void CFLinkZMXMonitor::Reset() {
  const CardLock hold;
  bus_ = {};
}

bool CFLinkZMXMonitor::Configure() {
  WriteTimingPlanes();
  return WriteTimingPlaneMaps(MAX_FRAMES * SIGNALS_PER_FRAME);
}

bool CFLinkZMXMonitor::ReadPeriodic() { return ReadReg(REG_TYPE_STATUS, ALIVE).has_value(); }

bool CFLinkZMXMonitor::HasBusEntry(MonitoredCard card) const { return std::ranges::count(bus_, card) != 0; }

bool CFLinkZMXMonitor::SetBusEntry(size_t slot, MonitoredCard card) {
  if (slot >= BUS_SLOTS) return false;
  const CardLock hold;
  if (IsPresent()) bus_[slot] = card;
  return true;
}

bool CFLinkZMXMonitor::ClearBusEntries(MonitoredCard card, CardWriteBatch* batch) {
  bool ok = true;
  for (u16 slot = 0; slot < BUS_SLOTS; ++slot) {
    if (bus_[slot] != card) continue;
    // The card counts slots from 1, so slot 0 goes out as 1. The record below is emptied whether
    // or not this write succeeds.
    if (IsPresent()) ok &= WriteRegOrQueue(REG_TYPE_MON_BUS_RELEASE, RELEASE_SLOT, slot + 1, batch);
    const CardLock hold;
    bus_[slot] = {};
  }
  return ok;
}

}  // namespace zmx
