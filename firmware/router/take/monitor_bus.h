// The wiring of the monitor buses: which crosspoint outputs feed them, and at which inputs of a monitor card
// the other monitor cards arrive.
#pragma once

#include <optional>

#include "router/cards/monitor_card.h"
#include "router/take/route_types.h"

namespace zmx {

// The buses take the crosspoint outputs from here downwards: eight direct ones, then four chain lines.
inline constexpr u16 FIRST_MONITOR_BUS_OUTPUT = 2047;
inline constexpr u32 MONITOR_CHAINS = 2;

// The monitor destinations are the top `monitor_count` of the `output_size` destinations.
constexpr std::optional<u16> monitor_index(TSrcDest destination, u32 output_size, u32 monitor_count) {
  const auto index = static_cast<u16>(destination + monitor_count - output_size);
  if (index >= MAX_ZMX_MONITOR_DESTS) return std::nullopt;
  return index;
}

// An input monitor and an output monitor share each bus.
constexpr u16 monitor_bus_output(u16 index) { return FIRST_MONITOR_BUS_OUTPUT - index / 2; }

namespace detail {

// The chains' wires come in pairs, one for each group of cards or kind of monitor.
constexpr std::optional<u16> chain_wire(u32 chain, bool second_of_pair, int first_wire, int step) {
  if (chain >= MONITOR_CHAINS) return std::nullopt;
  return static_cast<u16>(first_wire + step * static_cast<int>(2 * chain + second_of_pair));
}

}  // namespace detail

// The crosspoint output that runs from the monitor card of a group to the other one in its frame.
constexpr std::optional<u16> monitor_chain_line(u32 chain, u32 group) {
  return detail::chain_wire(chain, group != 0, 2039, -1);
}

// What a monitor card selects for the other card in its frame (A), and for its like in the next frame (B).
constexpr std::optional<u16> monitor_bus_input_a(u32 chain, MonitorKind kind) {
  return detail::chain_wire(chain, kind != MonitorKind::INPUT, 32, 1);
}
constexpr std::optional<u16> monitor_bus_input_b(u32 chain, MonitorKind kind) {
  return detail::chain_wire(chain, kind != MonitorKind::INPUT, 48, 1);
}

}  // namespace zmx
