// Cuts the bytes received on an F-Link into packets with a good checksum. No I/O; one thread feeds it.
#pragma once

#include <array>

#include "router/flink/packet.h"

namespace zmx {

class FLinkFramer {
 public:
  // The columns that every port's statistics have. Not all of them can happen on this link.
  struct Counters {
    u32 characters_in = 0;
    u32 too_long = 0;
    u32 malformed = 0;
    u32 discards = 0;
    u32 no_buffers = 0;
    u32 no_output_queue = 0;
    u32 commands_out = 0;
    u32 start_in_sequence = 0;
    u32 invalid_start = 0;
    u32 checksum_errors = 0;
  };

  // The packet that this byte completes, valid until the next call; otherwise empty.
  FLinkPacket Feed(u8 byte);

  // Hunts for a start byte again. The counters stay.
  void Reset() { size_ = 0; }

  const Counters& counters() const { return counters_; }

 private:
  Counters counters_;
  std::array<u8, FLINK_MAX_PACKET> frame_{};
  size_t size_ = 0;  // 0 while hunting.
};

inline void framer_flink_reset(FLinkFramer& framer) { framer.Reset(); }

}  // namespace zmx
