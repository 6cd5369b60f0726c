// What travels on an Ethernet, and the two ends of a cable. A frame runs from its destination address to
// the end of its data, without the CRC.
#pragma once

#include <array>

#include "sim/engine/types.h"

namespace sim {

using MacAddress = std::array<u8, 6>;
inline constexpr MacAddress BROADCAST_MAC = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline constexpr size_t ETHERNET_HEADER_SIZE = 14;
inline constexpr size_t ETHERNET_MIN_FRAME = 60;
inline constexpr size_t ETHERNET_MAX_FRAME = 1514;
inline constexpr size_t ETHERNET_CRC_SIZE = 4;

// At 100 Mb/s, with preamble, CRC and the gap after it.
constexpr Time time_on_wire(size_t frame_size) { return static_cast<int>(frame_size + 24) * 80ns; }

class Station;

class Medium {
 public:
  virtual void Carry(const Station& sender, ByteView frame) = 0;

 protected:
  ~Medium() = default;
};

class Station {
 public:
  // The frame has arrived whole. The station does its own address filtering.
  virtual void Receive(ByteView frame) = 0;

  void PlugInto(Medium* medium) { medium_ = medium; }

 protected:
  ~Station() = default;

  void Transmit(ByteView frame) const {
    if (medium_ != nullptr) medium_->Carry(*this, frame);
  }

 private:
  Medium* medium_ = nullptr;
};

}  // namespace sim
