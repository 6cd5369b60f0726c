// Tlink as every simulated peer speaks it. A body is what stands between a packet's start (with its length,
// if it has one) and its checksum: command, address and data.
#pragma once

#include <optional>

#include "sim/engine/types.h"

namespace sim::tlink {

inline constexpr u8 BROADCAST = 0xEF;

enum Command : u8 {
  ROUTE_REQUEST = 1,
  REQUEST_LIST = 2,
  ACK = 4,
  NAK = 5,
  OFF_POLL = 6,
  ON_POLL = 7,
  DATA = 8,
  PANEL_SETUP = 32,
  OLD_ROUTER_SETUP = 33,
  LARGE_ROUTER_SETUP = 34,
  PANEL_UPDATE_LAST = 48,
  COMBO = 49,
  PANEL_UPDATE_MORE = 50,
  GENERAL_REPLY = 52,
  PANEL_CLEAR = 54,
  PANEL_COMMAND = 55,
  CROSSPOINT_REQUEST = 70,
  CONFIGURABLE_ROUTER_SETUP = 79,
  FIRMWARE_CONTROL = 239,
};

// Of a fixed length where the body has one, unless a length byte is asked for.
Bytes packet(const Bytes& body, bool with_length = false);

Bytes body(u8 command, u8 address, const Bytes& data = {});

// The requests, of four bytes each. Their numbers count from 1, as an operator's do.
Bytes take(unsigned destination, unsigned source, u8 levels = 1);
Bytes lock(unsigned destination, bool locked);
Bytes salvo(u8 number);
Bytes interrogate(unsigned destination, u8 levels = 1);

class Receiver {
 public:
  // The body, when this byte completes a packet with a good checksum.
  std::optional<Bytes> Feed(u8 byte);
  // Drops a packet begun, as a master does before each request, so that what a device left half sent is not
  // taken for the start of the next answer.
  void Reset() {
    bad_bytes_ += static_cast<unsigned>(incoming_.size());
    incoming_.clear();
  }

  unsigned bad_bytes() const { return bad_bytes_; }  // Those that were no part of a good packet.

 private:
  Bytes incoming_;
  unsigned bad_bytes_ = 0;
};

}  // namespace sim::tlink
