// The frame configuration as the router uses it. The router holds two: everyone reads the active one, and
// the configuration manager fills the other under `config_lock`. Numbers count from 0 unless a comment says
// otherwise. A setter ignores what would take a reader out of its tables; a getter answers 0 out of range.
#pragma once

#include <span>

#include "base/bounded_string.h"
#include "router/config/signal_attribute.h"

namespace zmx {

// All zero bytes until `SetDefaults`.
struct CZMXFrameConfig {
  enum RedundantXpts : u8 { REDUNDANT_XPTS_NO, REDUNDANT_XPTS_MANUAL, REDUNDANT_XPTS_AUTO };
  enum MonitorCardType : u8 { MONITOR_CARD_NONE, MONITOR_CARD_OTHER, MONITOR_CARD_ZMX4MON };
  enum RouteLevel : u8 { ROUTE_MAIN, ROUTE_REDUNDANT, ROUTE_LEVELS };
  enum XptCardField : u8 { XPT_CARD_OUTPUTS, XPT_CARD_INPUTS };

  // Group 0 serves the sources of the output's own frame, group 1 those of the other.
  static constexpr u32 INPUT_GROUPS = 2;
  static constexpr u16 NO_MONITOR_DEST = 0xFFFF;

  struct Route {
    u16 xptCard;  // From 1; 0 is no route.
    u16 input;    // From 1.
  };
  struct OutputCardInfo {
    u8 outputs;  // At most MAX_ZMX_CARD_OUTPUTS. A card with none is never polled.
  };
  struct XptCardInfo {
    u16 outputs;
    u16 inputs;
  };
  struct Monitor {
    u16 dest;
    u16 card;  // 1 or 2; 0 is none.
  };

  // For each crosspoint input the first, then the second output that uses it, from 1; 0 is none.
  using XptInputMap = std::array<std::array<u16, MAX_ZMX_XPT_INPUTS>, 2>;

  template <typename T>
  using PerPlane = std::array<T, MAX_ZMX_TIMING_PLANES>;
  template <typename T, size_t COUNT>
  using PerFrame = std::array<std::array<T, COUNT>, MAX_ZMX_FRAMES>;
  using Monitors = std::array<Monitor, MAX_ZMX_MONITORS>;

  // The cards' addresses follow the subnet of network interface 0. The record becomes invalid.
  void SetDefaults();

  // The controllers compare checksums, so what it covers, and in which form, is part of their protocol.
  void ComputeChecksum();
  void UpdateChecksum(std::span<const u8> bytes);
  u16 GetChecksum() const { return checksum; }

  void SetValid(bool is_valid) { valid = is_valid; }
  bool IsValid() const { return valid; }

  void SetSystemName(const char* name) { systemName.Assign(name); }
  void SetInputSize(u16 size) { InputSize = size; }
  void SetOutputSize(u16 size);
  void SetRedundantControl(bool redundant) { redundantControl = redundant; }
  void SetRedundantXpts(u8 mode) { redundantXpts = mode; }
  void SetPsuBricks(u8 count) { psuBricks = count; }

  void SetTimingPlaneRef(u32 plane, u8 reference);
  void SetTimingPlaneFormat(u32 plane, u8 value);
  void SetTimingPlaneOffset(u32 plane, u16 value);
  void SetTimingPlaneSwitchPoint(u32 plane, u8 value);
  void SetDefaultTimingPlane(u8 plane);  // Of every input and output too.
  u8 GetTimingPlaneRef(u32 plane) const { return ref[plane]; }
  u8 GetTimingPlaneFormat(u32 plane) const { return format[plane]; }
  u16 GetTimingPlaneOffset(u32 plane) const { return offset[plane]; }
  u8 GetTimingPlaneSwitchPoint(u32 plane) const { return switchPoint[plane]; }
  u8 GetDefaultTimingPlaneRef() const { return ref[defTimingPlane]; }

  void SetMonitorCard(bool fitted) { monitorCard = fitted; }
  void SetMonitorCardType(const char* name);
  void SetMonitorCardTypeCode(u8 code);
  u8 GetMonitorCardType() const { return monitorCardTypeCode; }
  void SetInputMonitorDest(u16 dest, u32 n);
  void SetOutputMonitorDest(u16 dest, u32 n);
  u16 GetInputMonitorDest(u32 n) const { return n < MAX_ZMX_MONITORS ? inputMonitor[n].dest : 0; }
  u16 GetInputMonitorCard(u32 n) const { return n < MAX_ZMX_MONITORS ? inputMonitor[n].card : 0; }
  u16 GetOutputMonitorDest(u32 n) const { return n < MAX_ZMX_MONITORS ? outputMonitor[n].dest : 0; }
  u16 GetOutputMonitorCard(u32 n) const { return n < MAX_ZMX_MONITORS ? outputMonitor[n].card : 0; }

  void SetSubFrameCount(u32 count);
  void SetSubFrameAddress(u32 frame, u8 address);
  void SetCardGateway(u32 address) { cardGateway = address; }
  void SetCardIp(u32 frame, u32 card_number, u32 address);
  void SetOutputCardOutputs(u32 frame, u32 card, u32 outputs);
  void SetXptCardInfo(u32 frame, u32 card, u16 value, XptCardField which);

  bool SetRoute(u32 dest, u32 level, u8 xpt_card, u16 input, u32 group);
  Route GetRoute(u32 dest, u32 level, u32 group) const;  // Both zero when there is none.
  u8 GetRouteXptCard(u32 dest, u32 level, u32 group) const;

  // Fills the whole table. False, with an empty table, unless the card is 1 to 6.
  bool GetXptCardInputMap(u32 card, XptInputMap& table) const;

  BoundedString<127> systemName;
  u16 InputSize = 0;
  u16 OutputSize = 0;  // Monitor destinations included; at most MAX_ZMX_TOTAL_DESTS.
  bool redundantControl = false;
  u8 redundantXpts = 0;
  u8 psuBricks = 0;

  PerPlane<u8> ref{};          // 0 is the 50 Hz reference, 1 the 60 Hz one.
  PerPlane<u8> format{};       // 0 is interlaced, 1 progressive.
  PerPlane<u16> offset{};      // A line code.
  PerPlane<u8> switchPoint{};  // 0 is the frame, 1 the field.
  u8 defTimingPlane = 0;

  OutputAttribute outputTimingPlane{};
  OutputAttribute outputReclocking{};
  OutputAttribute outputAutoBypass{};
  OutputAttribute outputDisable177{};
  OutputAttribute outputForceStd{};  // 0 is none.
  OutputAttribute outputSlewRate{};
  OutputAttribute outputHighDrive{};
  OutputAttribute outputXptPriority{};

  // The outputs that keep their own setting.
  OutputSet fixedTimingPlane{};
  OutputSet fixedReclocking{};
  OutputSet fixedAutoBypass{};
  OutputSet fixedDisable177{};
  OutputSet fixedStandard{};
  OutputSet fixedSlewRate{};

  InputAttribute inputEqualisationOff{};
  InputAttribute inputTimingPlane{};
  InputAttribute inputReclocking{};
  InputAttribute inputAutoBypass{};
  InputAttribute inputDisable177{};
  InputAttribute inputForceStd{};
  InputAttribute inputSlewRate{};

  bool monitorCard = false;
  u8 monitorCardTypeCode = 0;
  u16 monitorCount = 0;  // The last so many destinations below `OutputSize` are the monitors.
  Monitors inputMonitor{};
  Monitors outputMonitor{};

  // The lengths of the lists in the cards' monitor table, and of the take path's search. No file sets them.
  static constexpr u16 cardMonitorListCount = 8;
  static constexpr u16 monitorScanCount = 16;
  static constexpr u16 cardPairCountA = 2;
  static constexpr u16 cardPairCountB = 2;
  static constexpr u16 cardPairCountC = 2;

  u8 subFrameCount = 0;  // 1 or 2.
  std::array<u8, MAX_ZMX_FRAMES> subFrameAddress{};
  u32 cardGateway = 0;                              // a.b.c.d is a << 24 | b << 16 | c << 8 | d.
  PerFrame<u32, MAX_ZMX_FLINK_ADDRESSES> cardIp{};  // By F-Link address.
  PerFrame<OutputCardInfo, MAX_ZMX_OUTPUT_CARDS> outputCardInfo{};
  PerFrame<XptCardInfo, MAX_ZMX_XPT_IDS> xptCardInfo{};

  std::array<std::array<std::array<Route, MAX_ZMX_TOTAL_DESTS>, INPUT_GROUPS>, ROUTE_LEVELS> route{};

  u16 checksum = 0;
  bool valid = false;
};

}  // namespace zmx
