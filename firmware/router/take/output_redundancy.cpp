/*
 * Polls the outputs and moves one to its redundant crosspoint path when its main path fails. A
 * pass takes the outputs one at a time under the crosspoint lock: it reads the stored route and
 * mode, then either reacts to a lost main card or compares the card's signal readings with the
 * input's standard. Timers and counters kept per output carry a fault from one pass to the next,
 * so a decision needs several passes. Modes change by takes on the redundancy level, and an output
 * with such a take on its way is left alone until it is done. The path must be claimed before
 * shadow mode is requested, since another output may hold it.
 */
#include "router/take/output_redundancy.h"

#include <utility>

#include "kernel/profile.h"
#include "kernel/time_of_day.h"
#include "kernel/trace.h"
#include "router/cards/router_locks.h"
#include "router/cards/signal_status.h"
#include "router/cards/zmx_router.h"
#include "router/take/take_notes.h"

namespace zmx {
namespace {

constexpr u32 HOLD_OFF_MS = 500;
constexpr u32 TWO_FRAME_HOLD_OFF_MS = 2000;  // A pass over the cards takes longer.
constexpr u32 FAULT_DEBOUNCE_MS = 2000;
constexpr u8 MAIN_MISSING_LIMIT = 3;

constexpr u16 RATE_UNREAD = 0xFFFF;

// Indexed by the stored mode, so the order must follow the mode values.
constexpr const char* MODE_NAMES[] = {"man main",  "man red",  "man shadow",
                                      "auto main", "auto red", "auto shadow"};
// Indexed by Signal, so a new signal needs its name at the same place.
constexpr const char* SIGNAL_NAMES[] = {"***error***", "MAIN_GOOD",         "INPUT_BAD",
                                        "UNKNOWN",     "MAIN_BAD_RED_GOOD", "MAIN_BAD_RED_BAD"};

// Does not test for RATE_UNDETERMINED, so both callers rule that value out themselves.
constexpr bool has_signal(u16 rate) { return rate != RATE_NO_LOCK && rate != RATE_UNREAD; }

// A rate that is not listed needs no capability, so it cannot make an output count as unable to
// carry its input.
constexpr u8 capability_needed_for(u16 rate) {
  switch (rate) {
    case 143:
    case 177:
    case 270:
    case 360:
      return CAPABILITY_SD;
    case 1485:
      return CAPABILITY_HD;
    case 2970:
      return CAPABILITY_3G;
    default:
      return 0;
  }
}

}  // namespace

// Gives one capability to a whole card's block of outputs, starting at its first. The last output
// of the block must still lie within the range of outputs.
void CZMXRouter::SetOutputCapabilities(u16 nOutputCardStart, tOutputCapability capability) {
  ZMX_ASSERT((nOutputCardStart + (MAX_ZMXIO_OUTPUTS - 1u)) < MAX_ZMX_TOTAL_OUTPUTS);
  for (u16 i = 0; i < MAX_ZMXIO_OUTPUTS; ++i) redundancy_.SetCapability(nOutputCardStart + i, capability);
}

void CZMXRouter::CheckOutputRedundancy() {
  redundancy_.CheckOutputs();
  if (!redundancy_defaults_deferred_) return;
  // Taken after the pass, when the crosspoint lock of the last output has been released.
  const RouterLock hold;
  ApplyRedundancyDefaults();
}

// Keeps what the card cannot do, so that ReadSignal needs a single AND. A card with SD and HD but
// no 3G stores the 3G bit, and an input at 2970 then meets it.
void OutputRedundancy::SetCapability(TSrcDest output, tOutputCapability capability) {
  outputs_[output].lacking_standards = CAPABILITY_ALL & ~capability;
}

// Restarts the hold-off of these outputs. Until it has passed, SettledStandard gives nothing and
// the card's readings are not judged; a lost main card is still acted on.
void OutputRedundancy::BackoffOutputRedundancy(std::span<const TSrcDest> outputs) {
  ZMX_PROFILE(BackoffOutputRedundancy);
  const u32 now = tb_now_ms32();
  const u32 delay_ms = router_.GetFrameCount() > 1 ? TWO_FRAME_HOLD_OFF_MS : HOLD_OFF_MS;
  for (const TSrcDest output : outputs) outputs_[output].hold_off.Start(now, delay_ms);
}

void OutputRedundancy::CheckOutputs() {
  for (u32 frame = 0; frame < router_.GetActiveConfig().subFrameCount; ++frame) {
    for (const CFLinkZMXOutput& card : router_.output_cards_[frame]) {
      if (!card.IsPresent()) continue;
      for (int channel = 0; channel < card.GetConfiguredOutputs(); ++channel) {
        // Taken anew for each channel, so that other users of the lock can get in between two
        // outputs.
        const XptLock hold;
        OutputRedundancyStep(card.GetOutputOfChannel(channel));
      }
    }
  }
}

void OutputRedundancy::OutputRedundancyStep(TSrcDest output) {
  const CZmxMultiMasterRouter& routes = router_.multimaster_;
  // A take marks its level at once, but the table keeps the old value until the change is written.
  // A step in between would judge the old route or mode, and could file the same mode again.
  if (routes.IsModified(output, LEVEL_VIDEO) || routes.IsModified(output, LEVEL_REDUNDANCY)) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d Take on main or red levels in progress, check routes aborted\n",
                 output + 1);
    return;
  }
  const std::optional<Route> route = ReadRoute(output);
  if (!route) return;

  const u32 now = tb_now_ms32();
  // The deadlines belong to the router and not to this output, so they are served even when
  // IsWatched then turns the output away.
  ExpireMonitorHolds(now);
  if (!IsWatched(*route)) return;

  // Tested before the signals, so a lost card is handled even when the input has no valid
  // standard.
  if (IsMainCardLost(*route)) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d main XPT lost, fast track redundant\n", route->number());
    SwitchOutputToShadow(output);
  } else if (const std::optional<u16> input_standard = SettledStandard(*route, now)) {
    const Signal signal = ReadSignal(*route, *input_standard);
    route->mode == MODE_AUTO_SHADOW ? StepAutoShadow(*route, signal, now) : StepAutoMain(*route, signal, now);
  }
}

// The input group is worked out here once, and picks the map entries for the rest of the step.
std::optional<OutputRedundancy::Route> OutputRedundancy::ReadRoute(TSrcDest output) const {
  u16 source = 0;
  u16 mode = 0;
  if (!router_.GetOutputState(output, LEVEL_BIT_VIDEO, &source) ||
      !router_.GetOutputState(output, LEVEL_BIT_REDUNDANCY, &mode))
    return std::nullopt;
  return Route{output, source, mode, router_.InputGroup(output, source)};
}

// An input monitor that has borrowed a card's redundant path must give it back.
void OutputRedundancy::ExpireMonitorHolds(u32 now) {
  const CZMXFrameConfig& config = router_.GetActiveConfig();
  // The monitors are the last destinations, in the order of the deadlines. With an OutputSize of
  // 600 and 4 monitors, the first deadline belongs to destination 596 and the third to 598.
  auto destination = static_cast<TSrcDest>(config.OutputSize - config.monitorCount);
  for (PolledDeadline& hold : router_.monitor_hold_deadlines_) {
    if (hold.Passed(now)) {
      // Stopped before the take, so that one expiry files one take.
      hold.Stop();
      router_.multimaster_.MM_SetXpt_SINGLE(destination, NO_SOURCE, LEVEL_VIDEO);
    }
    // Must advance for idle deadlines too, or the later ones would clear the wrong monitor.
    ++destination;
  }
}

bool OutputRedundancy::IsWatched(const Route& route) const {
  if (MapEntry(route, CZMXFrameConfig::ROUTE_REDUNDANT).xptCard == 0) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d No redundant route available for this output\n", route.number());
    return false;
  }
  // The range test guards the array, for a route's source need not be an input.
  if (route.source < MAX_ZMX_TOTAL_INPUTS && router_.input_monitors_[route.source]) {
    trace_printf(TRACE_XPT_REDUNDANCY, "IP %d is blocked by monitor\n", route.source + 1);
    return false;
  }
  // Manual modes are left alone. So is automatic redundant mode: once there, an output is not
  // brought back to main by its own polling.
  return route.mode == MODE_AUTO_MAIN || route.mode == MODE_AUTO_SHADOW;
}

// Counts the polls in a row that miss the main card; one poll that finds it clears the count.
// Misses one to three raise the count to 3, and the fourth reports the loss. The count then starts
// over, so a switch that is refused is tried again after as many misses.
bool OutputRedundancy::IsMainCardLost(const Route& route) {
  const u16 id = MapEntry(route, CZMXFrameConfig::ROUTE_MAIN).xptCard;
  if (id == 0) return false;

  u8& missing = outputs_[route.output].main_missing;
  const CFLinkZMXXpt* card = FindXptCard(id, /*must_be_present=*/false);
  if (card != nullptr && card->IsPresent()) {
    missing = 0;
    return false;
  }
  if (missing == MAIN_MISSING_LIMIT) {
    missing = 0;
    return true;
  }
  ++missing;
  trace_printf(TRACE_XPT_REDUNDANCY, "OP%d main XPT missing count %d\n", route.number(), missing);
  return false;
}

// The input's standard; nothing while the output's card may still be reporting an earlier signal.
std::optional<u16> OutputRedundancy::SettledStandard(const Route& route, u32 now) {
  PolledDeadline& hold_off = outputs_[route.output].hold_off;
  const std::optional<u16> standard = SteadyInputStandard(route.source);
  // Pushes the hold-off ahead on each poll without a steady standard. If an input goes from 1485
  // to 2970, that poll starts 500 ms; the first poll after they have passed clears the old fault
  // state and still returns nothing, and the next one returns 2970.
  if (!standard) {
    StartOver(route, "standard");
    hold_off.Start(now, HOLD_OFF_MS);
    return std::nullopt;
  }
  if (!hold_off.Running()) return standard;
  if (hold_off.Passed(now)) {
    StartOver(route, "source");
    hold_off.Stop();
  }
  return std::nullopt;
}

// A reading counts once it is valid and equals the one before it for the same input. The change
// itself therefore yields nothing, even when the new standard is valid.
std::optional<u16> OutputRedundancy::SteadyInputStandard(TSrcDest input) {
  const CFLinkZMXInput* card = input < MAX_ZMX_TOTAL_INPUTS ? router_.FindInputCard(input) : nullptr;
  if (card == nullptr) return std::nullopt;

  const u16 standard = [&] {
    // Held for the reading alone; it is taken inside the crosspoint lock.
    const RouterLock hold;
    return card->GetInputRate(card->GetChannel(input));
  }();
  const bool valid = has_signal(standard) && standard != RATE_UNDETERMINED;
  if (std::exchange(input_standards_[input], standard) != standard) {
    trace_printf(TRACE_XPT_REDUNDANCY,
                 valid ? "Input %d standard has changed\n" : "Input %d standard not valid or unknown\n",
                 input + 1);
    return std::nullopt;
  }
  return valid ? std::optional(standard) : std::nullopt;
}

// Drops a fault that was timed under the old signal. An output in shadow mode returns to automatic
// main and has to prove its fault again.
void OutputRedundancy::StartOver(const Route& route, const char* change) {
  outputs_[route.output].fault_timer.Stop();
  if (route.mode != MODE_AUTO_SHADOW) return;
  trace_printf(TRACE_XPT_REDUNDANCY, "OP%d input %s change, leaving shadow mode\n", route.number(), change);
  SetMode(route.output, MODE_AUTO_MAIN);
}

// Main passes with a signal of whatever rate, while the redundant path must match the input. With
// an input at 1485 and no lock on main, a redundant reading of 1485 gives MAIN_BAD_RED_GOOD and
// one of 270 gives MAIN_BAD_RED_BAD.
OutputRedundancy::Signal OutputRedundancy::ReadSignal(const Route& route, u16 input_standard) const {
  const CFLinkZMXOutput* card = router_.FindDrivingOutputCard(route.output);
  if (card == nullptr) return UNKNOWN;

  const RouterLock hold;
  const int channel = card->GetChannel(route.output);
  const u16 main = card->GetMainXptStandard(channel);
  const u16 redundant = card->GetRedXptStandard(channel);
  if (main == RATE_UNDETERMINED) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d Output standards not unknown\n", route.number());
    return UNKNOWN;
  }
  if (card->IsBypassed(channel)) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d Output is bypassed, no redundancy\n", route.number());
    return MAIN_GOOD;
  }
  // Reported as good because the redundant path would not help: the card itself cannot carry this
  // standard.
  if ((outputs_[route.output].lacking_standards & capability_needed_for(input_standard)) != 0) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d Output can't handle input std IP%d (%d)\n", route.number(),
                 route.source + 1, input_standard);
    return MAIN_GOOD;
  }
  if (has_signal(main)) return MAIN_GOOD;

  timeval time;
  gettimeofday(&time);
  trace_printf(TRACE_XPT_REDUNDANCY, "OP%d & IP%d %10u.%06u std differ: IPSTD %d, OPSTD %d, REDSTD %d \n",
               route.number(), route.source + 1, time.tv_sec, time.tv_usec, input_standard, main, redundant);
  return redundant == input_standard ? MAIN_BAD_RED_GOOD : MAIN_BAD_RED_BAD;
}

// Both fault signals lead to shadow mode; whether the redundant path is good is decided there.
void OutputRedundancy::StepAutoMain(const Route& route, Signal signal, u32 now) {
  PolledDeadline& timer = outputs_[route.output].fault_timer;
  if (signal != MAIN_BAD_RED_GOOD && signal != MAIN_BAD_RED_BAD) {
    // A running timer is restarted and not stopped, so a fault that returns must last the full
    // time after the latest poll without one.
    if (timer.Running()) timer.Start(now, FAULT_DEBOUNCE_MS);
  } else if (!timer.Running()) {
    timer.Start(now, FAULT_DEBOUNCE_MS);
    TraceStep(route, signal, "fault detected");
  } else if (timer.Passed(now)) {
    TraceStep(route, signal, "main still faulty, go to shadow mode");
    // Stopped whether or not the request succeeds, so a refused one is tried again after another
    // 2000 ms of fault.
    timer.Stop();
    if (!ClaimRedundantPath(route) || !SetMode(route.output, MODE_AUTO_SHADOW))
      TraceStep(route, signal, "shadow request failed");
  }
}

// Confirms the redundant path before going over to it. With an idle timer and a fault first seen
// at 0 ms, shadow mode is requested at 2000 ms at the earliest and redundant mode no sooner than
// 4000 ms.
void OutputRedundancy::StepAutoShadow(const Route& route, Signal signal, u32 now) {
  PolledDeadline& timer = outputs_[route.output].fault_timer;
  if (signal == MAIN_GOOD) {
    TraceStep(route, signal, "main good, leave shadow mode");
    SetMode(route.output, MODE_AUTO_MAIN);
    timer.Stop();
  } else if (signal != MAIN_BAD_RED_GOOD) {
    // Neither an unknown signal nor a bad redundant one counts towards the switch: the wait begins
    // again.
    timer.Start(now, FAULT_DEBOUNCE_MS);
    TraceStep(route, signal, "stay in shadow mode");
  } else if (timer.Passed(now)) {
    TraceStep(route, signal, "switch to redundant mode");
    SetMode(route.output, MODE_AUTO_RED);
    timer.Stop();
  } else {
    timer.StartIfIdle(now, FAULT_DEBOUNCE_MS);
    TraceStep(route, signal, "waiting for shadow timeout");
  }
}

// The fast way, without the debounce of either step. False when the output is already in a
// redundant mode, has no readable route, or cannot have the path.
bool OutputRedundancy::SwitchOutputToShadow(TSrcDest output) {
  const std::optional<Route> route = ReadRoute(output);
  if (route && is_redundant_mode(route->mode)) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d AlreadyRedundant\n", output + 1);
    return false;
  }
  if (!route || !ClaimRedundantPath(*route)) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d cannot be switched\n", output + 1);
    return false;
  }
  return SetMode(output, MODE_AUTO_SHADOW) && SetMode(output, MODE_AUTO_RED);
}

// Two outputs may share one redundant path, and only one can have it.
bool OutputRedundancy::ClaimRedundantPath(const Route& route) {
  const auto [id, input] = MapEntry(route, CZMXFrameConfig::ROUTE_REDUNDANT);
  const CFLinkZMXXpt* card = FindXptCard(id, /*must_be_present=*/true);
  if (card == nullptr) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d No route, route=%d, Ip=%d,InGrp=%u\n", route.number(), id, input,
                 route.group);
    return false;
  }
  // A negative number means that no other output shares this path.
  const int complement = card->GetOtherOutput(input, route.output);
  return complement < 0 || DisplaceComplement(route, static_cast<TSrcDest>(complement));
}

// The complement holds the path in redundant and in shadow mode, manual or automatic. It loses it
// when its output card is absent, or when this output has priority and the complement's mode is
// automatic. A manual choice on a present card stands even against priority.
bool OutputRedundancy::DisplaceComplement(const Route& route, TSrcDest complement) {
  const CZmxMultiMasterRouter& routes = router_.multimaster_;
  if (routes.IsModified(complement, LEVEL_REDUNDANCY)) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d xpt complementary output OP%d change in progress, no shadow\n",
                 route.number(), complement + 1);
    return false;
  }
  const u16 mode = routes.route_table_get(complement, LEVEL_REDUNDANCY);
  if (!is_redundant_mode(mode) && !is_shadow_mode(mode)) return true;

  const bool has_priority = router_.IsPriorityOutput(route.output);
  if (!router_.IsOutputCardPresent(complement) || (has_priority && is_automatic_mode(mode))) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d Switch comp route (OP%d) to main\n", route.number(),
                 complement + 1);
    // True means that the take was accepted, not that the complement has already left the path.
    return SetMode(complement, MODE_AUTO_MAIN);
  }
  if (has_priority) {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d xpt in use by manual output\n", route.number());
  } else {
    trace_printf(TRACE_XPT_REDUNDANCY, "OP%d xpt in use by complimentary output\n", complement + 1);
  }
  return false;
}

CZMXFrameConfig::Route OutputRedundancy::MapEntry(const Route& route,
                                                  CZMXFrameConfig::RouteLevel level) const {
  return router_.GetActiveConfig().GetRoute(route.output, level, route.group);
}

// Without `must_be_present` an absent card can be returned, so the caller has to test for presence
// as well as for null.
const CFLinkZMXXpt* OutputRedundancy::FindXptCard(u16 id, bool must_be_present) const {
  for (u32 frame = 0; frame < router_.GetFrameCount(); ++frame) {
    for (const CFLinkZMXXpt& card : router_.xpt_cards_[frame]) {
      if (card.GetXptId() == id && (card.IsPresent() || !must_be_present)) return &card;
    }
  }
  return nullptr;
}

// Files a take and does not wait for it, so the old mode can still be read after a true result. A
// locked output is no obstacle, for a lock blocks the video level alone.
bool OutputRedundancy::SetMode(TSrcDest output, RedundancyMode mode) {
  if (!router_.multimaster_.MM_SetXpt_SINGLE(output, mode, LEVEL_REDUNDANCY)) return false;
  note_own_mode_take(output, mode);
  return true;
}

// Shows the mode as it was read at the start of the step, even after a new one has been filed.
void OutputRedundancy::TraceStep(const Route& route, Signal signal, const char* event) const {
  timeval time;
  gettimeofday(&time);
  trace_printf(TRACE_XPT_REDUNDANCY, "OP%d %10u.%06u %s (level %s, signal %s, count %u)\n", route.number(),
               time.tv_sec, time.tv_usec, event, MODE_NAMES[route.mode], SIGNAL_NAMES[signal],
               outputs_[route.output].fault_timer.time());
}

}  // namespace zmx
