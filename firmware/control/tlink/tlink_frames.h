// The frames of the Tlink protocol, as a slave reads and builds them. Numbers count from 0. No I/O, no state.
//
//   start byte, [length,] command, address, data, checksum: the sum of all between the start byte and itself.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>

#include "base/bytes.h"
#include "router/take/route_types.h"

namespace zmx {

inline constexpr u8 TLINK_START_SHORT = 0xFA;
inline constexpr u8 TLINK_START_ROUTE = 0xFB;
inline constexpr u8 TLINK_START_LONG = 0xFC;
inline constexpr u8 TLINK_START_COUNTED = 0xFD;  // A length byte follows.
inline constexpr u8 TLINK_START_BLOCK = 0xFE;

inline constexpr u8 TLINK_BROADCAST_ADDRESS = 239;

// Lengths count from the command to the checksum.
inline constexpr u8 TLINK_MIN_LENGTH = 3;

// 0 for a byte that starts no frame of a fixed length.
constexpr u8 tlink_fixed_length(u8 start) {
  switch (start) {
    case TLINK_START_SHORT:
      return TLINK_MIN_LENGTH;
    case TLINK_START_ROUTE:
      return 7;
    case TLINK_START_LONG:
      return 13;
    case TLINK_START_BLOCK:
      return 255;
    default:
      return 0;
  }
}

enum class TlinkCommand : u8 {
  ACK = 0x04,
  NAK = 0x05,
  POLL = 0x06,
  UPDATE_REQUEST = 0x07,
  LINK_PARAMETERS = 0x22,
  SET_CROSSPOINTS = 0x31,
  SET_CROSSPOINTS_TOO = 0x33,
  UPDATE = 0x34,
  EMPTY_UPDATE_REQUEST = 0x39,
  ALWAYS_REFUSED = 0x42,
  ADDRESSED_EMPTY_UPDATE_REQUEST = 0x45,
  STATUS_REQUEST = 0x46,
  IDENTITY = 0xEF,
};

struct TlinkRequest {
  TlinkCommand command;
  bool broadcast;
  std::span<const u8> data;  // Between the address and the checksum.
};

// Of a message as the framer delivers it.
std::optional<TlinkRequest> parse_tlink_request(std::span<const u8> message);

struct TlinkLinkParameters {
  static constexpr u8 OPTION_UPDATES = 0x02;  // The master asks for tallies.

  bool wide = false;
  u8 options = 0;
  std::array<u8, 2> levels = {};  // What the master calls the router's two levels, from 1; 0 for nothing.

  bool WantsUpdates() const { return (options & OPTION_UPDATES) != 0; }
  u16 LevelMask() const;
};

TlinkLinkParameters parse_tlink_link_parameters(std::span<const u8> data);

struct TlinkCrosspoint {
  TSrcDest destination;
  TSrcDest source;
  u16 level_bits;  // None for a level that no bit stands for.
};

// The next crosspoint of a request's data; nothing at the end of the list.
std::optional<TlinkCrosspoint> read_tlink_crosspoint(BigEndianReader& in);

// Writes a whole frame and returns its size. Only TLINK_START_COUNTED is followed by a length byte.
size_t write_tlink_frame(std::span<u8> frame, u8 start, u8 command, u8 address, std::span<const u8> data);

// A frame that the slave sends, of the shortest kind that holds exactly its data.
class TlinkAnswer {
 public:
  TlinkAnswer(TlinkCommand command, u8 address, std::initializer_list<u8> data = {});

  std::span<const u8> bytes() const { return std::span(bytes_).first(size_); }

 private:
  std::array<u8, 16> bytes_{};
  size_t size_ = 0;
};

// Nothing when the numbers do not fit the form: cut short, they would name another crosspoint.
std::optional<TlinkAnswer> tlink_update(u8 address, bool wide, TSrcDest destination, TSrcDest source,
                                        u8 link_level);
TlinkAnswer tlink_empty_update(u8 address);

// Nothing for the queries that are passed over in silence.
std::optional<TlinkAnswer> tlink_identity(u8 address, std::span<const u8> data);

}  // namespace zmx
