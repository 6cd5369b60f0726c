// A monitor card, and the record of which input or output card each slot of its bus is showing. The record
// changes under the crosspoint lock, and when the card comes or goes.
#pragma once

#include "router/cards/flink_object.h"

namespace zmx {

enum class MonitorKind : u8 { NONE, INPUT, OUTPUT };

// An input or output card, as a monitor's source.
struct MonitoredCard {
  MonitorKind kind = MonitorKind::NONE;
  u8 index = 0;
  u8 frame = 0;

  bool operator==(const MonitoredCard&) const = default;
};

class CFLinkZMXMonitor final : public CFLinkObject {
 public:
  static constexpr size_t BUS_SLOTS = 6;

  CFLinkZMXMonitor() : CFLinkObject("mon") {}

  void Reset() override;
  bool Configure() override;
  void Service() override { WriteMonitorConfig(); }

  bool HasBusEntry(MonitoredCard card) const;

  // False for a slot that the bus does not have. An absent monitor card records nothing.
  bool SetBusEntry(size_t slot, MonitoredCard card);

  // Switches off every slot that shows the card. False when a write failed.
  bool ClearBusEntries(MonitoredCard card, CardWriteBatch* batch);

 private:
  bool ReadPeriodic() override;

  std::array<MonitoredCard, BUS_SLOTS> bus_{};
};

}  // namespace zmx
