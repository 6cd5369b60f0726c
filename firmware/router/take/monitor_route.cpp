/*
 * Routes a source to a monitor destination over the monitor cards. `Plan` finds the monitor, the
 * source's card, the bus and the chain, and refuses what cannot be wired, without touching a card.
 * `SetUp` then stops earlier monitors, selects inputs on the monitor cards along the way and
 * returns the crosspoints that go with them. It relies on the checks in `Plan` and repeats none of
 * them.
 */
#include "router/take/monitor_route.h"

#include "router/cards/zmx_router.h"
#include "router/flink/packet.h"
#include "router/take/monitor_bus.h"

namespace zmx {
namespace {

// A register for each line of the monitor bus, counted from the first.
constexpr u8 SPACE_MONITOR_SELECTION = 51;
constexpr u16 line_number(u16 bus_output) { return FIRST_MONITOR_BUS_OUTPUT - bus_output; }
constexpr u16 LINES_PER_BUS_SLOT = 2;

// A monitor card's inputs: its group's 16 input cards, then its 16 output cards.
constexpr u16 CARDS_PER_GROUP = 16;
constexpr u16 CARDS_PER_SHELF = 8;
constexpr u16 SELECT_HIGH_OUTPUTS = 0x100;

// Monitors with the same card word share its chains, two to each, in the order of their list.
u32 chain_index(const CZMXFrameConfig& config, MonitorKind kind, TSrcDest destination, u32 line) {
  const auto entry = [&](u32 place) {
    const bool is_input = kind == MonitorKind::INPUT && place < MAX_ZMX_MONITORS;
    return (is_input ? config.inputMonitor : config.outputMonitor)[place % MAX_ZMX_MONITORS];
  };

  // The input list runs on into the output list.
  const u32 length = kind == MonitorKind::INPUT ? CZMXFrameConfig::monitorScanCount : MAX_ZMX_MONITORS;
  u32 ahead = 0;
  for (u32 place = 0; place < length; ++place) {
    if (entry(place).card != entry(line).card) continue;
    if (entry(place).dest == destination) break;
    ++ahead;
  }
  return ahead / 2;
}

}  // namespace

MonitorEntry find_monitor(const CZMXFrameConfig& config, TSrcDest destination) {
  // Output monitors are searched first, so a destination in both lists counts as an output
  // monitor.
  for (const MonitorKind kind : {MonitorKind::OUTPUT, MonitorKind::INPUT}) {
    const auto& list = kind == MonitorKind::OUTPUT ? config.outputMonitor : config.inputMonitor;
    for (u32 place = 0; place < list.size(); ++place) {
      if (list[place].dest == destination) return {kind, place};
    }
  }
  return {};
}

std::optional<MonitorRoute> MonitorRoute::Plan(CZMXRouter& router, TSrcDest destination, TSrcDest source) {
  const CZMXFrameConfig& config = router.GetActiveConfig();
  const MonitorEntry entry = find_monitor(config, destination);
  const std::optional<u16> index = monitor_index(destination, config.OutputSize, config.monitorCount);
  MonitorRoute route(router, destination, source);
  // `FindSourceCard` fills in `card_` and `channel_`, on which the steps below depend.
  if (entry.kind == MonitorKind::NONE || !index || !route.FindSourceCard(entry.kind)) return std::nullopt;

  route.parity_ = entry.place % MONITOR_CARDS_PER_FRAME;
  route.bus_output_ = monitor_bus_output(*index);
  route.chain_ = chain_index(config, entry.kind, destination, line_number(route.bus_output_));

  const bool needs_chain = route.IsChained() || route.card_.frame != 0;
  // `SetUp` dereferences the chain's line and inputs untested, and these are empty from chain 2
  // on. A route within frame 0 that is not chained uses none of them, so its chain number does not
  // matter.
  if (needs_chain && route.chain_ >= MONITOR_CHAINS) return std::nullopt;
  if (route.BusSource() > FLINK_MAX_SOURCE) return std::nullopt;
  return route;
}

bool MonitorRoute::FindSourceCard(MonitorKind kind) {
  // Generic because input and output cards are different types. Without a card the members stay
  // unset and `Plan` gives up.
  const auto use = [&](const auto* card) {
    if (card == nullptr) return false;
    card_object_ = card;
    card_ = {kind, card->GetIndex(), card->GetFrame()};
    channel_ = static_cast<u16>(card->GetChannel(source_));
    return true;
  };
  return kind == MonitorKind::INPUT ? use(router_.FindInputCard(source_))
                                    : use(router_.FindOutputCard(source_));
}

// Such a source is split in two: `BusSource` takes the frame's size off its number, and `Select`
// marks the selection instead.
bool MonitorRoute::IsHighOutput() const {
  return card_.kind == MonitorKind::OUTPUT && source_ >= SIGNALS_PER_FRAME;
}

TSrcDest MonitorRoute::BusSource() const { return IsHighOutput() ? source_ - SIGNALS_PER_FRAME : source_; }

// The two groups take turns, a shelf at a time.
u16 MonitorRoute::CardPosition() const {
  // Drops the group from the index: cards 3 and 11 both give 3, in different groups, and card 27
  // gives 8 + 3 = 11. An output card adds 16, so 27 would become 27 again.
  const u16 in_group = card_.index / CARDS_PER_GROUP * CARDS_PER_SHELF + card_.index % CARDS_PER_SHELF;
  return card_.kind == MonitorKind::OUTPUT ? in_group + CARDS_PER_GROUP : in_group;
}

MonitorRoute::Crosspoints MonitorRoute::SetUp(bool write, CardWriteBatch* batch) const {
  // Must precede the selections and the start below. It looks at the bus entries that `Select`
  // overwrites, and may stop this very destination.
  StopEarlierMonitors(batch);
  if (write)
    card_object_->WriteRegOrQueue(SPACE_MONITOR_SELECTION, line_number(bus_output_), channel_, batch);

  Crosspoints crosspoints;
  // What the next monitor card has to select: the source's card at first, then the input at which
  // the previous monitor card arrives.
  u16 selection = CardPosition();
  if (IsChained()) {
    const u8 group = card_group_of(card_.index);
    const u16 chain_line = *monitor_chain_line(chain_, group);
    // The monitor card of the source's group puts the signal on a chain line, and the card that
    // feeds the bus picks it up. For chain 1 and group 0 that is output 2037, arriving at input 34
    // for an input monitor.
    Select(card_.frame, group, chain_line, selection, write, batch);
    crosspoints.Add({chain_line, BusSource()});
    selection = *monitor_bus_input_a(chain_, card_.kind);
  }
  Select(card_.frame, parity_, bus_output_, selection, write, batch);
  crosspoints.Add({bus_output_, BusSource()});

  // Passes the signal down to frame 0. From frame 2 this visits frames 1 and 0; from frame 0 it
  // does nothing.
  for (u8 frame = card_.frame; frame-- > 0;)
    Select(frame, parity_, bus_output_, *monitor_bus_input_b(chain_, card_.kind), write, batch);

  if (card_.kind == MonitorKind::INPUT) {
    CFLinkZMXInput& card = router_.input_cards_[card_.frame][card_.index];
    if (card.HasMonitorOption()) router_.StartInputMonitor(card, destination_, batch);
  }
  return crosspoints;
}

void MonitorRoute::StopEarlierMonitors(CardWriteBatch* batch) const {
  if (card_.kind == MonitorKind::OUTPUT) {
    router_.StopOtherOutputMonitor(source_, destination_, batch);
    return;
  }
  router_.StopOtherInputMonitor(source_, destination_, batch);
  // If the bus already carries this card, the running input monitor is left alone. The card in
  // frame 0 can answer for the route, because `SetUp` ends there whatever the source's frame.
  if (!router_.monitor_cards_[0][parity_].HasBusEntry(card_)) router_.StopInputMonitor(destination_, batch);
}

void MonitorRoute::Select(u8 frame, u32 monitor_card, u16 line, u16 selection, bool write,
                          CardWriteBatch* batch) const {
  CFLinkZMXMonitor& card = router_.monitor_cards_[frame][monitor_card];
  if (IsHighOutput()) selection += SELECT_HIGH_OUTPUTS;
  // Without `write` the registers are left as they are, but the bus entry below is still recorded,
  // so that later calls find the card on its bus.
  if (write) card.WriteRegOrQueue(SPACE_MONITOR_SELECTION, line_number(line), selection, batch);
  card.SetBusEntry(line_number(line) / LINES_PER_BUS_SLOT, card_);
}

}  // namespace zmx
