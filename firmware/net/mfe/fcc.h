// One of the communications processor's three fast channels, in Ethernet mode: its pins, clocks, registers
// and parameter RAM. It keeps no state; the driver serialises the calls for a unit.
#pragma once

#include "arch/mpc8270.h"
#include "net/address.h"

namespace zmx {

inline constexpr u32 FCC_COUNT = 3;

inline constexpr u16 FCC_EVENT_RXF = 0x0008;  // A frame was received.
inline constexpr u16 FCC_EVENT_BSY = 0x0004;  // One was lost for want of a descriptor.
inline constexpr u16 FCC_EVENT_TXB = 0x0002;  // One was sent.

// The most that the channel writes into a buffer.
inline constexpr u16 FCC_MAX_DMA_LENGTH = 1520;

class Fcc {
 public:
  constexpr Fcc() = default;
  constexpr explicit Fcc(u32 unit) : unit_(unit) {}

  // The rings are given by their physical addresses. The channel stays off until `Enable`.
  void Configure(const MacAddress& mac, u32 receive_ring, u32 transmit_ring) const;
  void Enable() const;

  u16 TakeEvents() const;

  // Bit 63 - n lets in the multicast addresses whose hash is n.
  void SetGroupFilter(u64 filter) const;

 private:
  RegisterBlock registers() const;
  RegisterBlock parameters() const;
  void ConnectPins() const;
  void ConfigureParameters(const MacAddress& mac) const;

  u32 unit_ = 0;
};

}  // namespace zmx
