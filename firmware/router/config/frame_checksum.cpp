// The checksum of a frame configuration. Controllers compare it, so the order, the widths and the fields that
// nothing uses any more are all fixed. The sizes and the system's name are not covered.
#include "base/bytes.h"
#include "base/crc16.h"
#include "router/config/frame_config.h"

namespace zmx {
namespace {

constexpr size_t OUTPUTS_PER_SET_WORD = 16;
constexpr size_t OUTPUT_CARD_SPARE_BYTES = 9;
constexpr size_t SPARE_BYTES = 3;
constexpr u32 SPARE_CONTROL_FLAG = 1;

// Folds numbers into the record's checksum, each big-endian and as wide as `Wire`.
class Summer {
 public:
  explicit Summer(CZMXFrameConfig& record) : record_(record) {}

  template <typename Wire>
  void One(u32 value) {
    std::array<u8, sizeof(Wire)> bytes;
    store<Wire, std::endian::big>(bytes.data(), static_cast<Wire>(value));
    record_.UpdateChecksum(bytes);
  }

  template <typename Wire>
  void Each(const auto& values) {
    for (const auto value : values) One<Wire>(value);
  }

  template <typename Wire>
  void Repeated(u32 value, size_t count) {
    for (size_t i = 0; i < count; ++i) One<Wire>(value);
  }

  void Bits(const OutputSet& set) {
    for (size_t first = 0; first < set.size(); first += OUTPUTS_PER_SET_WORD) {
      u32 word = 0;
      for (size_t bit = 0; bit < OUTPUTS_PER_SET_WORD; ++bit) word |= u32{set[first + bit] != 0} << bit;
      One<u16>(word);
    }
  }

 private:
  CZMXFrameConfig& record_;
};

void sum_monitors(Summer& sum, const CZMXFrameConfig& c) {
  sum.Each<u16>(std::array{c.cardMonitorListCount, c.monitorScanCount, c.cardPairCountA, c.cardPairCountB,
                           c.cardPairCountC, u16{0}});
  for (const auto* monitors : {&c.inputMonitor, &c.outputMonitor}) {
    for (const auto& monitor : *monitors) {
      sum.One<u16>(monitor.dest);
      sum.One<u16>(0);
      sum.One<u32>(monitor.card);
    }
  }
}

void sum_timing_planes(Summer& sum, const CZMXFrameConfig& c) {
  sum.Each<u8>(c.ref);
  sum.Each<u8>(c.format);
  sum.Each<u16>(c.offset);
  sum.Each<u32>(c.switchPoint);
  sum.One<u8>(c.defTimingPlane);
}

void sum_outputs(Summer& sum, const CZMXFrameConfig& c) {
  sum.Each<u8>(c.outputTimingPlane);
  sum.Each<u32>(c.outputReclocking);
  sum.Each<u32>(c.outputAutoBypass);
  sum.Each<u32>(c.outputDisable177);
  sum.Each<u8>(c.outputForceStd);
  sum.Each<u32>(c.outputSlewRate);
  sum.Each<u32>(c.outputHighDrive);

  // Sixteen more of four settings, which no file can move from their defaults.
  sum.Repeated<u32>(1, MAX_ZMX_MONITOR_DESTS);  // extraReclocking
  sum.Repeated<u32>(0, MAX_ZMX_MONITOR_DESTS);  // extraAutoBypass
  sum.Repeated<u32>(1, MAX_ZMX_MONITOR_DESTS);  // extraDisable177
  sum.Repeated<u8>(0, MAX_ZMX_MONITOR_DESTS);   // extraForceStd
}

void sum_inputs(Summer& sum, const CZMXFrameConfig& c) {
  sum.Each<u32>(c.inputEqualisationOff);
  sum.Each<u8>(c.inputTimingPlane);
  sum.Each<u32>(c.inputReclocking);
  sum.Each<u32>(c.inputAutoBypass);
  sum.Each<u32>(c.inputDisable177);
  sum.Each<u8>(c.inputForceStd);
  sum.Each<u32>(c.inputSlewRate);
}

void sum_options(Summer& sum, const CZMXFrameConfig& c) {
  sum.One<u32>(c.redundantControl);
  sum.One<u8>(c.psuBricks);
  sum.One<u32>(SPARE_CONTROL_FLAG);
  sum.One<u32>(c.redundantXpts);
  sum.One<u32>(c.monitorCard);
  sum.One<u32>(c.monitorCount);
  sum.One<u32>(c.monitorCardTypeCode);
}

void sum_exceptions(Summer& sum, const CZMXFrameConfig& c) {
  for (const OutputSet* set : {&c.fixedTimingPlane, &c.fixedReclocking, &c.fixedAutoBypass,
                               &c.fixedDisable177, &c.fixedStandard, &c.fixedSlewRate})
    sum.Bits(*set);
  sum.Each<u16>(c.outputXptPriority);
}

void sum_addresses(Summer& sum, const CZMXFrameConfig& c) {
  for (const auto& frame : c.cardIp) sum.Each<u32>(frame);
  sum.One<u32>(c.cardGateway);
}

void sum_routes(Summer& sum, const CZMXFrameConfig& c) {
  for (const auto& level : c.route)
    for (const auto& group : level)
      for (const auto& entry : group) sum.Each<u16>(std::array{entry.xptCard, entry.input});
}

void sum_cards(Summer& sum, const CZMXFrameConfig& c) {
  sum.Each<u8>(c.subFrameAddress);
  sum.One<u8>(c.subFrameCount);
  for (const auto& frame : c.outputCardInfo) {
    for (const auto& card : frame) {
      sum.One<u8>(card.outputs);
      sum.Repeated<u8>(0, OUTPUT_CARD_SPARE_BYTES);
    }
  }
  for (const auto& frame : c.xptCardInfo)
    for (const auto& card : frame) sum.Each<u16>(std::array{card.outputs, card.inputs});
}

}  // namespace

void CZMXFrameConfig::ComputeChecksum() {
  checksum = 0;
  Summer sum(*this);
  sum_monitors(sum, *this);
  sum_timing_planes(sum, *this);
  sum_outputs(sum, *this);
  sum_inputs(sum, *this);
  sum_options(sum, *this);
  sum_exceptions(sum, *this);
  sum_addresses(sum, *this);
  sum_routes(sum, *this);
  sum_cards(sum, *this);
  sum.Repeated<u8>(0, SPARE_BYTES);
}

void CZMXFrameConfig::UpdateChecksum(std::span<const u8> bytes) {
  checksum = crc16_update(checksum, bytes.data(), bytes.size());
}

}  // namespace zmx
