// The way from an input or output card to a monitor destination. A card feeds the monitor card of its group;
// from there a chain line crosses to the other monitor card if need be, and a link runs down to the first
// frame. Under the crosspoint lock.
#pragma once

#include "router/cards/monitor_card.h"
#include "router/take/xpt_batch.h"

namespace zmx {

class CZMXRouter;

struct MonitorEntry {
  MonitorKind kind = MonitorKind::NONE;
  u32 place = 0;  // In its kind's list.
};
MonitorEntry find_monitor(const CZMXFrameConfig& config, TSrcDest destination);

class MonitorRoute {
 public:
  using Crosspoints = XptBatch<2>;

  // Changes nothing. Nothing when the frame has no such way.
  static std::optional<MonitorRoute> Plan(CZMXRouter& router, TSrcDest destination, TSrcDest source);

  // Stops the monitors that are in its way and, with `write`, makes the cards' selections. Returns what the
  // crosspoint cards must then be told.
  Crosspoints SetUp(bool write, CardWriteBatch* batch) const;

 private:
  MonitorRoute(CZMXRouter& router, TSrcDest destination, TSrcDest source)
      : router_(router), destination_(destination), source_(source) {}

  bool FindSourceCard(MonitorKind kind);
  bool IsChained() const { return card_group_of(card_.index) != parity_; }
  bool IsHighOutput() const;
  TSrcDest BusSource() const;
  u16 CardPosition() const;
  void StopEarlierMonitors(CardWriteBatch* batch) const;
  void Select(u8 frame, u32 monitor_card, u16 line, u16 selection, bool write, CardWriteBatch* batch) const;

  CZMXRouter& router_;
  TSrcDest destination_;
  TSrcDest source_;

  MonitoredCard card_;
  const CFLinkObject* card_object_ = nullptr;
  u16 channel_ = 0;
  u32 parity_ = 0;      // Which monitor card of the pair has the destination.
  u16 bus_output_ = 0;  // The destination's own line.
  u32 chain_ = 0;
};

}  // namespace zmx
