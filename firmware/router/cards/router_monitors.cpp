// The router's monitor destinations: which sources each can show, and what must stop when one starts.
#include "kernel/trace.h"
#include "report/logger.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/take/control_hooks.h"
#include "router/take/monitor_bus.h"
#include "router/take/monitor_route.h"

namespace zmx {
namespace {

// Five minutes. It must not exceed PolledDeadline::LONGEST_DELAY_MS, or the deadline would count
// as passed as soon as it is started.
constexpr u32 MONITOR_HOLD_MS = 300000;

// What a monitor's card word says of the routes that it takes.
enum MonitorDestType : u16 { MON_DEST_NOT_DEFINED = 0, MON_DEST_LOCAL = 2, MON_DEST_GLOBAL_NOT_LOCAL = 3 };

constexpr MonitorKind MONITOR_KINDS[] = {MonitorKind::OUTPUT, MonitorKind::INPUT};

const CZMXFrameConfig::Monitors& monitors_of(const CZMXFrameConfig& config, MonitorKind kind) {
  return kind == MonitorKind::INPUT ? config.inputMonitor : config.outputMonitor;
}

std::optional<u16> index_of(const CZMXFrameConfig& config, u16 destination) {
  return monitor_index(destination, config.OutputSize, config.monitorCount);
}

// A direct route stays in the first frame, on the monitor card that the source's card is wired to.
bool type_allows_route(u16 type, bool direct, u16 destination) {
  // MON_DEST_LOCAL takes only direct routes and MON_DEST_GLOBAL_NOT_LOCAL only the others. A value
  // outside the enumeration, such as 1, passes for both.
  if (type == MON_DEST_NOT_DEFINED) {
    trace_printf(TRACE_TAKE, "Error!!! Monitor Dest Type = MON_DEST_NOT_DEFINED for <%d>\n", destination);
  } else if (type == MON_DEST_LOCAL && !direct) {
    trace_printf(TRACE_TAKE,
                 "Error!!! Monitor Dest Type = MON_DEST_LOCAL && route_type != MON_ROUTE_DIRECT\n");
  } else if (type == MON_DEST_GLOBAL_NOT_LOCAL && direct) {
    trace_printf(TRACE_TAKE,
                 "Error!!! Monitor Dest Type = MON_DEST_GLOBAL_NOT_LOCAL && route_type = MON_ROUTE_DIRECT\n");
  } else {
    return true;
  }
  return false;
}

}  // namespace

bool CZMXRouter::IsMonitorDest(u16 destination) const {
  return find_monitor(GetActiveConfig(), destination).kind != MonitorKind::NONE;
}

// The kind decides how `source` is read: as the number of an input for an input monitor, and of an
// output for an output monitor.
std::optional<MonitoredCard> CZMXRouter::FindMonitoredCard(MonitorKind kind, u16 source) {
  const CFLinkObject* card = FindInputCard(source);
  if (kind == MonitorKind::OUTPUT) card = FindOutputCard(source);
  if (card == nullptr) return std::nullopt;
  return MonitoredCard{kind, card->GetIndex(), card->GetFrame()};
}

// Empty both when the route store gives no video source for the destination and when no card is
// found for that source.
std::optional<MonitoredCard> CZMXRouter::CardShownBy(MonitorKind kind, u16 destination) {
  u16 source = 0;
  if (!multimaster_.GetXpt(destination, LEVEL_BIT_VIDEO, &source)) return std::nullopt;
  return FindMonitoredCard(kind, source);
}

bool CZMXRouter::CheckMonitorRoute(u16 destination, u16 source) {
  const CZMXFrameConfig& config = GetActiveConfig();
  const MonitorEntry monitor = find_monitor(config, destination);
  if (monitor.kind == MonitorKind::NONE) return false;
  const std::optional<MonitoredCard> card = FindMonitoredCard(monitor.kind, source);
  if (!card) return false;

  // Monitor places alternate between the two card groups: place 3 gives 3 % 2 = 1, so only a card
  // of group 1 in frame 0 is direct to it.
  const bool direct = card->frame == 0 && card_group_of(card->index) == monitor.place % 2;
  const std::optional<u16> index = index_of(config, destination);
  // Two neighbouring monitors share one card word: indexes 2 and 3 both read entry 1. A
  // destination without an index counts as not defined, and its route is refused.
  const u16 type = index ? monitors_of(config, monitor.kind)[*index / 2].card : u16{MON_DEST_NOT_DEFINED};
  return type_allows_route(type, direct, destination);
}

bool CZMXRouter::StopOtherInputMonitor(u16 source, u16 destination, CardWriteBatch* batch) {
  return StopOtherMonitor(MonitorKind::INPUT, source, destination, batch);
}

bool CZMXRouter::StopOtherOutputMonitor(u16 source, u16 destination, CardWriteBatch* batch) {
  return StopOtherMonitor(MonitorKind::OUTPUT, source, destination, batch);
}

// Stops at most one monitor, the first in the configuration's order that shows the same card as
// `source`. False means that nothing was stopped, also when the source has no card.
bool CZMXRouter::StopOtherMonitor(MonitorKind kind, u16 source, u16 destination, CardWriteBatch* batch) {
  const std::optional<MonitoredCard> card = FindMonitoredCard(kind, source);
  if (!card) return false;

  const char* label = kind == MonitorKind::INPUT ? "IP" : "OP";
  for (const CZMXFrameConfig::Monitor& monitor : monitors_of(GetActiveConfig(), kind)) {
    const u16 other = monitor.dest;
    // The destination that is about to start is passed over, so that it does not stop itself.
    const std::optional<MonitoredCard> shown = other == destination ? std::nullopt : CardShownBy(kind, other);
    if (!shown) continue;
    // Cards are compared, not sources: two different signals of one card still count as the same.
    if (shown != card) {
      trace_printf(TRACE_TAKE, "%s Mondst %d not looking at card %d\n", label, other, card->index);
      continue;
    }
    trace_printf(TRACE_TAKE, "%s Mondst %d is also looking at card %d\n", label, other, card->index);
    multimaster_.StopMonitor(other);
    takeUpdateAllPorts({&other, 1}, LEVEL_BIT_VIDEO);
    // This empties the slots for the card on the monitor cards of all frames in use, not just
    // those of `other`. Slots for the starting monitor must therefore be set after this call, or
    // they would be lost.
    ClearBusEntries(*card, batch);
    CLogger::Instance().Printf("FC: Stop Monitor D=%d\n", other);
    return true;
  }
  return false;
}

void CZMXRouter::ClearBusEntries(MonitoredCard card, CardWriteBatch* batch) {
  for (auto& frame : std::span(monitor_cards_).first(m_nMaxFrames)) {
    for (CFLinkZMXMonitor& monitor : frame) monitor.ClearBusEntries(card, batch);
  }
}

void CZMXRouter::StartInputMonitor(CFLinkZMXInput& card, u16 destination, CardWriteBatch* batch) {
  const CZMXFrameConfig& config = GetActiveConfig();
  // Without automatic redundancy, neither the card nor the tables below learn of the monitor.
  if (config.redundantXpts != CZMXFrameConfig::REDUNDANT_XPTS_AUTO) return;

  card.SetMonitorDestination(destination, batch);
  // The monitor is noted for the whole card, not only for the input it shows, and GetLastInput is
  // itself included.
  for (u16 input = card.GetFirstInput(); input <= card.GetLastInput(); ++input)
    input_monitors_[input] = destination;
  if (const std::optional<u16> index = index_of(config, destination))
    monitor_hold_deadlines_[*index].Start(tb_now_ms32(), MONITOR_HOLD_MS);
}

// Does not look at the redundancy mode, so a monitor that was started under automatic redundancy
// is still cleared up after the mode has changed.
void CZMXRouter::StopInputMonitor(u16 destination, CardWriteBatch* batch) {
  for (auto& frame : std::span(input_cards_).first(m_nMaxFrames)) {
    for (CFLinkZMXInput& card : frame) {
      if (!card.IsMonitoredBy(destination)) continue;
      card.ClearMonitorDestination(batch);
      ClearBusEntries({MonitorKind::INPUT, card.GetIndex(), card.GetFrame()}, batch);
    }
  }
  // Not through the card: one that was reset meanwhile has forgotten its monitor.
  for (std::optional<u16>& monitor : input_monitors_) {
    // An input without a monitor holds an empty optional, which equals no number, so destination 0
    // does not match it.
    if (monitor == destination) monitor.reset();
  }
  if (const std::optional<u16> index = index_of(GetActiveConfig(), destination))
    monitor_hold_deadlines_[*index].Stop();
}

void CZMXRouter::RefreshMonitorsOfCard(const CFLinkObject& card) {
  const XptLock hold;
  const u8 card_class = card.GetCapability().card_class;
  for (const MonitorKind kind : MONITOR_KINDS) {
    const bool is_source =
        (card_class & (kind == MonitorKind::INPUT ? CARD_CLASS_INPUT : CARD_CLASS_OUTPUT)) != 0;
    // Index and frame alone would not do, since an input card and an output card can have the same
    // ones; the kind tells them apart.
    const MonitoredCard arrived = {kind, card.GetIndex(), card.GetFrame()};
    for (const CZMXFrameConfig::Monitor& monitor : monitors_of(GetActiveConfig(), kind)) {
      // A monitor card that arrives has all monitor destinations written again, whatever they
      // show. A source card has only those that show it, so an input card leaves the monitors of
      // other input cards alone.
      if ((card_class & CARD_CLASS_MONITOR) != 0 || (is_source && CardShownBy(kind, monitor.dest) == arrived))
        multimaster_.RefreshXpt(monitor.dest, LEVEL_VIDEO);
    }
  }
}

}  // namespace zmx
