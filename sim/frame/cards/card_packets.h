// F-Link packets from the cards' side: requests taken apart, and replies put together.
#pragma once

#include <optional>

#include "sim/frame/cards/card.h"
#include "sim/frame/flink_bus.h"

namespace sim {

struct CardRequest {
  enum class Kind { QUERY, CROSSPOINTS, WRITE, READ_ONE, READ_BLOCK };
  struct Crosspoint {
    u16 destination;
    u16 source;
  };

  static constexpr u8 ALL_CARDS = 127;

  Kind kind = Kind::QUERY;
  u8 frame = 0;
  u8 address = ALL_CARDS;
  u8 space = 0;
  u16 first = 0;
  u16 count = 0;            // Registers to read.
  std::vector<u16> values;  // Registers to write.
  std::vector<Crosspoint> crosspoints;
};

// Nothing for a packet whose opcode or length is wrong.
std::optional<CardRequest> parse_card_request(const FLinkMessage& message);

FLinkMessage query_reply(const CardRequest& request, bool first_since_reset);
FLinkMessage read_reply(const CardRequest& request, RegisterValues values);

}  // namespace sim
