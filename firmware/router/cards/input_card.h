// An input card: 18 inputs, whose rates are read in turn with its temperature. A rate that has changed and
// settled raises a trap. The monitor mark belongs to the crosspoint lock, the rest to the F-Link thread.
#pragma once

#include "router/cards/io_card.h"
#include "router/cards/rate_watch.h"

namespace zmx {

class CFLinkZMXInput final : public CFLinkZMXIoCard {
 public:
  CFLinkZMXInput() : CFLinkZMXIoCard("ip") {}

  void Reset() override;
  bool Configure() override;
  void Service() override;

  u16 GetFirstInput() const { return first_signal_of(GetFrame(), GetIndex()); }
  u16 GetLastInput() const { return GetFirstInput() + MAX_ZMXIO_INPUTS - 1; }
  bool HasInput(u16 input) const { return input >= GetFirstInput() && input <= GetLastInput(); }
  int GetChannel(u16 input) const { return HasInput(input) ? input - GetFirstInput() : -1; }
  u16 GetInputRate(int channel) const;

  // Such a card feeds a monitor only by giving up the redundant path.
  bool HasMonitorOption() const { return (GetCapability().option & OPTION_REDUNDANCY_OR_MONITOR) != 0; }
  bool IsMonitoredBy(u16 destination) const { return monitor_destination_ == destination; }
  void SetMonitorDestination(u16 destination, CardWriteBatch* batch);
  void ClearMonitorDestination(CardWriteBatch* batch);

 private:
  bool ReadPeriodic() override;
  bool ReadTemperature();
  bool ReadStatus();
  void Publish();
  void WriteEqualisation() const;
  void FeedRedundantPath(bool feed, CardWriteBatch* batch) const;

  RateWatch rate_watch_;
  RateWatch::Rates published_rates_{};
  std::optional<u16> monitor_destination_;
};

}  // namespace zmx
