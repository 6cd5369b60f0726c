// The downloads that several kinds of card share: the timing planes and the monitor buses' wiring.
#include <algorithm>

#include "kernel/print.h"
#include "router/cards/card_registers.h"
#include "router/cards/flink_object.h"
#include "router/config/frame_config.h"
#include "router/take/monitor_bus.h"
#include "rpc/card_rpc.h"

namespace zmx {
namespace {

// In REG_TYPE_TIMING_PLANES: a register for each plane, and two for its offset.
constexpr u16 PLANE_REFERENCES = 2;
constexpr u16 PLANE_FORMATS = 6;
constexpr u16 PLANE_OFFSETS = 10;
constexpr u16 PLANE_SWITCH_POINTS = 18;

constexpr size_t PLANE_BITS = 2;
constexpr size_t FLAG_BITS = 1;

constexpr u16 NO_MONITOR_BUS = 0xFFFF;
constexpr u32 MONITOR_CONFIG_MESSAGE = 5;

// Eight bits' worth of signals to a register, the first in the lowest bits.
bool write_packed(const CFLinkObject& card, u8 space, std::span<const u8> signals, size_t bits) {
  const size_t per_register = 8 / bits;
  for (size_t first = 0; first < signals.size() / per_register; first += CARD_BLOCK_REGISTERS) {
    std::array<u16, CARD_BLOCK_REGISTERS> registers{};
    const std::span<const u8> section =
        signals.subspan(first * per_register, registers.size() * per_register);
    for (size_t i = 0; i < section.size(); ++i)
      registers[i / per_register] |= section[i] << (i % per_register * bits);
    if (!card.WriteBlock(space, static_cast<u16>(first), registers)) return false;
  }
  return true;
}

// Four lists of pairs, each after its count.
constexpr size_t MONITOR_LIST_WORDS =
    4 + 2 * (CZMXFrameConfig::cardMonitorListCount + CZMXFrameConfig::cardPairCountA +
             CZMXFrameConfig::cardPairCountB + CZMXFrameConfig::cardPairCountC);
using MonitorList = std::array<u16, MONITOR_LIST_WORDS>;

MonitorList monitor_list(const CZMXFrameConfig& config) {
  MonitorList words{};
  size_t size = 0;
  const auto append = [&](u16 count, auto first_of, auto second_of) {
    words[size++] = count;
    for (u32 i = 0; i < count; ++i) {
      words[size++] = first_of(i);
      words[size++] = second_of(i);
    }
  };
  const auto append_wires = [&](u16 count, auto& wire, auto one, auto other) {
    append(
        count, [&](u32 chain) { return *wire(chain, one); }, [&](u32 chain) { return *wire(chain, other); });
  };
  const auto bus_of = [&](u32 monitor) {
    const auto index =
        monitor_index(config.GetInputMonitorDest(monitor), config.OutputSize, config.monitorCount);
    return index ? monitor_bus_output(*index) : NO_MONITOR_BUS;
  };

  append(config.cardMonitorListCount, bus_of,
         [&](u32 monitor) { return config.GetInputMonitorCard(monitor); });
  append_wires(config.cardPairCountA, monitor_chain_line, 0U, 1U);
  append_wires(config.cardPairCountB, monitor_bus_input_a, MonitorKind::INPUT, MonitorKind::OUTPUT);
  append_wires(config.cardPairCountC, monitor_bus_input_b, MonitorKind::INPUT, MonitorKind::OUTPUT);
  return words;
}

}  // namespace

void CFLinkObject::WriteTimingPlanes() const {
  const CZMXFrameConfig& planes = config();
  for (u16 plane = 0; plane < MAX_ZMX_TIMING_PLANES; ++plane) {
    WriteReg(REG_TYPE_TIMING_PLANES, PLANE_REFERENCES + plane, planes.GetTimingPlaneRef(plane));
    WriteReg(REG_TYPE_TIMING_PLANES, PLANE_FORMATS + plane, planes.GetTimingPlaneFormat(plane));
    const u16 offset = planes.GetTimingPlaneOffset(plane);
    if (WriteReg(REG_TYPE_TIMING_PLANES, PLANE_OFFSETS + 2 * plane, offset >> 8))
      WriteReg(REG_TYPE_TIMING_PLANES, PLANE_OFFSETS + 2 * plane + 1, offset & 0xFF);
    WriteReg(REG_TYPE_TIMING_PLANES, PLANE_SWITCH_POINTS + plane, planes.GetTimingPlaneSwitchPoint(plane));
  }
}

bool CFLinkObject::WriteTimingPlaneMaps(u16 output_count) const {
  const CZMXFrameConfig& planes = config();
  write_packed(*this, REG_TYPE_OUTPUT_PLANES, {planes.outputTimingPlane.data(), output_count}, PLANE_BITS);
  write_packed(*this, REG_TYPE_INPUT_PLANES, planes.inputTimingPlane, PLANE_BITS);
  return write_packed(*this, REG_TYPE_FIXED_PLANES, {planes.fixedTimingPlane.data(), output_count},
                      FLAG_BITS);
}

bool CFLinkObject::WriteMonitorConfig() const {
  const MonitorList list = monitor_list(config());
  if (relay() != nullptr) {
    std::array<u32, 2 + MONITOR_LIST_WORDS> message = {MONITOR_CONFIG_MESSAGE, MONITOR_LIST_WORDS};
    std::ranges::copy(list, message.begin() + 2);
    if (relay()->Write(frame_, address_, message)) return true;
    printf("write Monitor Config failed frame=%d card=%d\n", frame_, card_number_);
    return false;
  }

  // A stream: every block goes to register 0, and the marker ends it.
  for (std::span<const u16> rest = list; !rest.empty();) {
    const size_t count = std::min(rest.size(), CARD_BLOCK_WORDS);
    if (!WriteWords(REG_TYPE_MON_DEST_CONFIG, 0, rest.first(count))) {
      printf("write MON CONGIF: REG_TYPE_MON_DEST_CONFIG failed %d, %d\n", 0, static_cast<int>(2 * count));
      return false;
    }
    rest = rest.subspan(count);
  }
  if (WriteReg(REG_TYPE_MON_DEST_MARKER, 0, 0)) return true;
  puts("write MON CONGIF: REG_TYPE_MON_DEST_MARKER failed");
  return false;
}

}  // namespace zmx
