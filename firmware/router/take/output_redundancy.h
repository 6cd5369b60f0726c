// Watches the outputs that are in an automatic mode, and moves one whose main path has failed:
//
//   auto main --2 s of fault--> auto shadow --2 s of good redundant signal--> auto red, where it stays.
//
// It runs on the thread "FLNK". The changes are ordinary takes; its tables belong to the crosspoint lock.
#pragma once

#include <span>

#include "router/cards/card_capability.h"
#include "router/cards/polled_deadline.h"
#include "router/cards/xpt_card.h"
#include "router/take/route_types.h"

namespace zmx {

class CZMXRouter;

class OutputRedundancy {
 public:
  explicit OutputRedundancy(CZMXRouter& router) : router_(router) {}

  // One evaluation of every output whose card is present.
  void CheckOutputs();

  // These three under the crosspoint lock.
  void OutputRedundancyStep(TSrcDest output);
  bool SwitchOutputToShadow(TSrcDest output);  // Straight on to the redundant path.

  // The outputs have a new source: what their cards report is out of date for a while.
  void BackoffOutputRedundancy(std::span<const TSrcDest> outputs);

  void SetCapability(TSrcDest output, tOutputCapability capability);

 private:
  enum Signal : u8 { MAIN_GOOD = 1, INPUT_BAD, UNKNOWN, MAIN_BAD_RED_GOOD, MAIN_BAD_RED_BAD };

  struct OutputState {
    PolledDeadline hold_off;
    PolledDeadline fault_timer;
    u8 main_missing = 0;       // Checks in a row that found no main crosspoint card.
    u8 lacking_standards = 0;  // Of a `tOutputCapability`.
  };

  // The output that is being evaluated.
  struct Route {
    TSrcDest output;
    TSrcDest source;
    u16 mode;
    u32 group;

    int number() const { return output + 1; }
  };

  std::optional<Route> ReadRoute(TSrcDest output) const;
  void ExpireMonitorHolds(u32 now);
  bool IsWatched(const Route& route) const;
  bool IsMainCardLost(const Route& route);
  std::optional<u16> SettledStandard(const Route& route, u32 now);
  std::optional<u16> SteadyInputStandard(TSrcDest input);
  void StartOver(const Route& route, const char* change);
  Signal ReadSignal(const Route& route, u16 input_standard) const;
  void StepAutoMain(const Route& route, Signal signal, u32 now);
  void StepAutoShadow(const Route& route, Signal signal, u32 now);
  bool ClaimRedundantPath(const Route& route);
  bool DisplaceComplement(const Route& route, TSrcDest complement);
  CZMXFrameConfig::Route MapEntry(const Route& route, CZMXFrameConfig::RouteLevel level) const;
  const CFLinkZMXXpt* FindXptCard(u16 id, bool must_be_present) const;
  bool SetMode(TSrcDest output, RedundancyMode mode);
  void TraceStep(const Route& route, Signal signal, const char* event) const;

  CZMXRouter& router_;
  std::array<OutputState, MAX_DESTS> outputs_{};
  std::array<u16, MAX_ZMX_TOTAL_INPUTS> input_standards_{};  // As last seen.
};

}  // namespace zmx
