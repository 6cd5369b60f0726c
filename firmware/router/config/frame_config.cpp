#include "router/config/frame_config.h"

#include <new>

#include "net/netcfg.h"

namespace zmx {
namespace {

constexpr u16 DEFAULT_INPUT_SIZE = 576;
constexpr u8 DEFAULT_PSU_BRICKS = 4;
constexpr u8 LAST_REFERENCE = 1;

constexpr u32 CARD_ADDRESSES_PER_FRAME = 100;

constexpr u32 MAX_XPT_CARD = MAX_ZMX_FRAMES * MAX_ZMX_XPT_IDS;
constexpr u16 XPT_CARD_MASK = 0x7F;

constexpr u32 MONITORS_PER_ZMX4MON = 4;
constexpr u32 MONITORS_PER_OTHER_CARD = 2;

constexpr bool is_xpt_input(u16 input) { return input >= 1 && input <= MAX_ZMX_XPT_INPUTS; }

constexpr bool is_route(u32 dest, u32 level, u32 group) {
  return dest < MAX_ZMX_TOTAL_DESTS && level < CZMXFrameConfig::ROUTE_LEVELS &&
         group < CZMXFrameConfig::INPUT_GROUPS;
}

}  // namespace

void CZMXFrameConfig::SetDefaults() {
  new (this) CZMXFrameConfig{};  // In place: the record is too large for a temporary.

  SetSystemName("No name");
  InputSize = DEFAULT_INPUT_SIZE;
  OutputSize = MAX_ZMX_TOTAL_DESTS;
  subFrameCount = MAX_ZMX_FRAMES;
  redundantControl = true;
  redundantXpts = REDUNDANT_XPTS_MANUAL;
  psuBricks = DEFAULT_PSU_BRICKS;

  // The planes are for 625 lines, 720p at 50 Hz, 525 lines and 720p at 59.94 Hz.
  ref = {0, 0, 1, 1};
  format = {0, 1, 0, 1};
  offset = {352, 172, 413, 145};

  outputReclocking.SetAll(1);
  outputDisable177.SetAll(1);
  inputReclocking.SetAll(1);
  inputDisable177.SetAll(1);

  // The monitors get their cards only when a file names the card type.
  monitorCard = true;
  monitorCardTypeCode = MONITOR_CARD_ZMX4MON;
  monitorCount = MAX_ZMX_MONITOR_DESTS;
  inputMonitor.fill({NO_MONITOR_DEST, 0});
  outputMonitor.fill({NO_MONITOR_DEST, 0});

  const u32 subnet = netcfg_get_ip(NETWORK_BACKPLANE_B) & netcfg_get_netmask(NETWORK_BACKPLANE_B);
  for (u32 frame = 0; frame < MAX_ZMX_FRAMES; ++frame)
    for (u32 card = 0; card < MAX_ZMX_CARDS; ++card)
      SetCardIp(frame, card, subnet + CARD_ADDRESSES_PER_FRAME * frame + card + 1);
}

void CZMXFrameConfig::SetOutputSize(u16 size) { OutputSize = std::min<u16>(size, MAX_ZMX_TOTAL_DESTS); }

void CZMXFrameConfig::SetTimingPlaneRef(u32 plane, u8 reference) {
  if (plane < MAX_ZMX_TIMING_PLANES && reference <= LAST_REFERENCE) ref[plane] = reference;
}

void CZMXFrameConfig::SetTimingPlaneFormat(u32 plane, u8 value) {
  if (plane < MAX_ZMX_TIMING_PLANES) format[plane] = value;
}

void CZMXFrameConfig::SetTimingPlaneOffset(u32 plane, u16 value) {
  if (plane < MAX_ZMX_TIMING_PLANES) offset[plane] = value;
}

void CZMXFrameConfig::SetTimingPlaneSwitchPoint(u32 plane, u8 value) {
  if (plane < MAX_ZMX_TIMING_PLANES) switchPoint[plane] = value;
}

void CZMXFrameConfig::SetDefaultTimingPlane(u8 plane) {
  if (plane >= MAX_ZMX_TIMING_PLANES) return;
  defTimingPlane = plane;
  outputTimingPlane.SetAll(plane);
  inputTimingPlane.SetAll(plane);
}

void CZMXFrameConfig::SetMonitorCardType(const char* name) {
  SetMonitorCardTypeCode(std::string_view(name) == "ZMX4MON" ? MONITOR_CARD_ZMX4MON : MONITOR_CARD_OTHER);
}

void CZMXFrameConfig::SetMonitorCardTypeCode(u8 code) {
  const auto assign = [this](u32 first, u32 count, u16 card) {
    for (u32 n = first; n < first + count; ++n) inputMonitor[n].card = outputMonitor[n].card = card;
  };
  monitorCardTypeCode = code;
  if (code == MONITOR_CARD_ZMX4MON) {
    assign(0, MONITORS_PER_ZMX4MON, 1);
    assign(MONITORS_PER_ZMX4MON, MONITORS_PER_ZMX4MON, 2);
    monitorCount = MAX_ZMX_MONITOR_DESTS;
  } else if (code == MONITOR_CARD_OTHER) {
    assign(0, MONITORS_PER_OTHER_CARD, 1);
    monitorCount = 2 * MONITORS_PER_OTHER_CARD;
  } else {
    assign(0, MAX_ZMX_MONITORS, 0);
    monitorCount = 0;
  }
}

void CZMXFrameConfig::SetInputMonitorDest(u16 dest, u32 n) {
  if (n < MAX_ZMX_MONITORS) inputMonitor[n].dest = dest;
}

void CZMXFrameConfig::SetOutputMonitorDest(u16 dest, u32 n) {
  if (n < MAX_ZMX_MONITORS) outputMonitor[n].dest = dest;
}

void CZMXFrameConfig::SetSubFrameCount(u32 count) {
  if (count >= 1 && count <= MAX_ZMX_FRAMES) subFrameCount = static_cast<u8>(count);
}

void CZMXFrameConfig::SetSubFrameAddress(u32 frame, u8 address) {
  if (frame < MAX_ZMX_FRAMES) subFrameAddress[frame] = address;
}

void CZMXFrameConfig::SetCardIp(u32 frame, u32 card_number, u32 address) {
  if (frame < MAX_ZMX_FRAMES && card_number < MAX_ZMX_CARDS)
    cardIp[frame][PHYSICAL_MAP[card_number]] = address;
}

void CZMXFrameConfig::SetOutputCardOutputs(u32 frame, u32 card, u32 outputs) {
  if (frame < MAX_ZMX_FRAMES && card < MAX_ZMX_OUTPUT_CARDS && outputs <= MAX_ZMX_CARD_OUTPUTS)
    outputCardInfo[frame][card].outputs = static_cast<u8>(outputs);
}

void CZMXFrameConfig::SetXptCardInfo(u32 frame, u32 card, u16 value, XptCardField which) {
  if (frame >= MAX_ZMX_FRAMES || card >= MAX_XPT_CARD) return;
  // A file may number the second frame's cards on from the first's, as its route map does.
  XptCardInfo& info = xptCardInfo[frame][card % MAX_ZMX_XPT_IDS];
  (which == XPT_CARD_OUTPUTS ? info.outputs : info.inputs) = value;
}

bool CZMXFrameConfig::SetRoute(u32 dest, u32 level, u8 xpt_card, u16 input, u32 group) {
  if (!is_route(dest, level, group) || !is_xpt_input(input)) return false;
  route[level][group][dest] = {xpt_card, input};
  return true;
}

CZMXFrameConfig::Route CZMXFrameConfig::GetRoute(u32 dest, u32 level, u32 group) const {
  return is_route(dest, level, group) ? route[level][group][dest] : Route{};
}

u8 CZMXFrameConfig::GetRouteXptCard(u32 dest, u32 level, u32 group) const {
  return static_cast<u8>(GetRoute(dest, level, group).xptCard);
}

bool CZMXFrameConfig::GetXptCardInputMap(u32 card, XptInputMap& table) const {
  auto& [first_users, second_users] = table;
  first_users.fill(0);
  second_users.fill(0);
  if (card < 1 || card > MAX_XPT_CARD) return false;

  for (u32 output = 0; output < MAX_ZMX_TOTAL_OUTPUTS; ++output) {
    for (u32 group = 0; group < INPUT_GROUPS; ++group) {
      for (const auto& level : route) {
        const Route entry = level[group][output];
        if ((entry.xptCard & XPT_CARD_MASK) != card || !is_xpt_input(entry.input)) continue;
        const u32 index = entry.input - 1u;
        (first_users[index] == 0 ? first_users : second_users)[index] = static_cast<u16>(output + 1);
      }
    }
  }
  return true;
}

}  // namespace zmx
