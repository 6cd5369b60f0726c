/*
 * Answers reads from values_ in RAM and passes changes on to battery SRAM as well. LoadRouteMemory
 * fills values_ once the SRAM table has the current layout; after that Set and SetList change it
 * through Store. Each public method takes mutex_ itself, so none may be called with it held, while
 * Store relies on its caller to hold it.
 */
#include "router/take/route_table.h"

#include <algorithm>

#include "board/panel/leds.h"
#include "kernel/trace.h"
#include "report/logger.h"
#include "router/flink/packet.h"
#include "router/take/route_memory.h"
#include "router/take/take_notes.h"

namespace zmx {
namespace {

constexpr u32 MEMORY_LED_MS = 500;

// As an operator counts: "none" wraps to 0.
constexpr u16 from_one(u16 number) { return static_cast<u16>(number + 1); }

// Destination 11 with source 4 is traced as "M: D12 S5" and logged on level 1. NO_SOURCE comes out
// as source 0.
void report_route(TSrcDest destination, u16 value, TLevelIdx level) {
  trace_printf(TRACE_TAKE, level == LEVEL_VIDEO ? "M: D%d S%d\n" : "R: D%d S%d\n", from_one(destination),
               from_one(value));
  CLogger::Instance().LogXpt(from_one(level), from_one(destination), from_one(value));
}

// No crosspoint packet carries a source above its field, so such a route would be tallied and never switched.
// An output monitor's source is an output, and so may lie above the inputs.
constexpr bool is_plausible_source(TSrcDest destination, u16 source) {
  return source <= FLINK_MAX_SOURCE || source == NO_SOURCE || destination >= MAX_ZMX_TOTAL_OUTPUTS;
}

}  // namespace

void RouteTable::LoadRouteMemory() {
  const MutexLock hold(mutex_);
  for (TSrcDest destination = 0; destination < MAX_DESTS; ++destination) {
    const u16 source = route_memory_read(destination, LEVEL_VIDEO);
    const u16 mode = route_memory_read(destination, LEVEL_REDUNDANCY);
    // Fills values_ directly, not through Store, so loading writes nothing back to SRAM. A
    // replaced value therefore stays in SRAM until the destination is next set.
    values_[LEVEL_VIDEO][destination] = is_plausible_source(destination, source) ? source : 0;
    values_[LEVEL_REDUNDANCY][destination] = mode <= MAX_REDUNDANCY_MODE ? mode : 0;
    values_[LEVEL_LOCK][destination] = 0;
  }
}

u16 RouteTable::Get(TSrcDest destination, TLevelIdx level) const {
  if (destination >= MAX_DESTS) return NO_SOURCE;
  const MutexLock hold(mutex_);
  return values_[level][destination];
}

void RouteTable::GetRange(TSrcDest first, TLevelIdx level, std::span<u16> values) const {
  ZMX_ASSERT(first + values.size() <= MAX_DESTS);
  // One hold for the whole range, so the values all belong to the same moment.
  const MutexLock hold(mutex_);
  std::copy_n(values_[level].begin() + first, values.size(), values.begin());
}

bool RouteTable::Set(TSrcDest destination, u16 value, TLevelIdx level, bool quiet) {
  if (destination >= MAX_DESTS) return false;
  const MutexLock hold(mutex_);
  Store(destination, value, level);
  if (level == LEVEL_LOCK) {
    if (!quiet) trace_printf(TRACE_TAKE, "L: D%d=%d\n", from_one(destination), from_one(value));
  } else {
    // The LED flashes for a quiet change too, since SRAM was written all the same.
    led_flash(LED_XPT_MEMORY_WRITTEN, MEMORY_LED_MS);
    if (!quiet) report_route(destination, value, level);
  }
  return true;
}

// Needs a value for each destination, and destinations below MAX_DESTS: unlike Set, it does not
// skip one that does not exist. Under the single hold, other threads see the list stored as a
// whole.
void RouteTable::SetList(std::span<const TSrcDest> destinations, std::span<const u16> values,
                         TLevelIdx level) {
  const MutexLock hold(mutex_);
  for (size_t i = 0; i < destinations.size(); ++i) {
    Store(destinations[i], values[i], level);
    if (level == LEVEL_LOCK) {
      trace_printf(TRACE_TAKE, "L: D%d = %d\n", from_one(destinations[i]), from_one(values[i]));
    } else {
      report_route(destinations[i], values[i], level);
    }
  }
  if (level != LEVEL_LOCK && !destinations.empty()) led_flash(LED_XPT_MEMORY_WRITTEN, MEMORY_LED_MS);
}

bool RouteTable::HasOutputOnRedundantPath() const {
  const MutexLock hold(mutex_);
  // Monitors lie behind the outputs and are left out. Shadow modes do not count either, as they
  // select the main path.
  const auto modes = std::span(values_[LEVEL_REDUNDANCY]).first<MAX_ZMX_TOTAL_OUTPUTS>();
  return std::ranges::any_of(modes, is_redundant_mode);
}

void RouteTable::Store(TSrcDest destination, u16 value, TLevelIdx level) {
  // Locks have no words in SRAM, and word_of asserts that it is never asked for one.
  if (level != LEVEL_LOCK) route_memory_write(destination, level, value);
  values_[level][destination] = value;
  note_table_change(destination, value, level);
}

}  // namespace zmx
