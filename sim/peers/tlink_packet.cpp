#include "sim/peers/tlink_packet.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace sim::tlink {
namespace {

struct FixedPacket {
  u8 start;
  size_t body_size;
};
constexpr FixedPacket FIXED_PACKETS[] = {{0xFA, 2}, {0xFB, 6}, {0xFC, 12}, {0xFE, 254}};
constexpr u8 START_WITH_LENGTH = 0xFD;

enum RequestKind : u8 { TAKE = 0, UNLOCK = 3, SALVO = 4, INTERROGATE = 5, LOCK = 0x83 };

u8 sum_of(ByteView bytes) { return static_cast<u8>(std::accumulate(bytes.begin(), bytes.end(), 0u)); }

// With the numbers of the wire, which have ten bits and count from 0.
Bytes request(RequestKind kind, u8 levels, unsigned destination, unsigned source) {
  return {static_cast<u8>(kind | destination >> 8 << 4 | source >> 8 << 6), levels,
          static_cast<u8>(destination), static_cast<u8>(source)};
}

}  // namespace

Bytes packet(const Bytes& body, bool with_length) {
  const FixedPacket* fixed = std::ranges::find(FIXED_PACKETS, body.size(), &FixedPacket::body_size);
  Bytes bytes = with_length || fixed == std::end(FIXED_PACKETS)
                    ? Bytes{START_WITH_LENGTH, static_cast<u8>(body.size() + 1)}
                    : Bytes{fixed->start};
  for (const u8 byte : body) bytes.push_back(byte);
  bytes.push_back(sum_of(ByteView(bytes).subspan(1)));
  return bytes;
}

Bytes body(u8 command, u8 address, const Bytes& data) {
  Bytes bytes = {command, address};
  for (const u8 byte : data) bytes.push_back(byte);
  return bytes;
}

Bytes take(unsigned destination, unsigned source, u8 levels) {
  return request(TAKE, levels, destination - 1, source - 1);
}
Bytes lock(unsigned destination, bool locked) {
  return request(locked ? LOCK : UNLOCK, 0, destination - 1, 0);
}
Bytes salvo(u8 number) { return request(SALVO, 0, 0, number); }
Bytes interrogate(unsigned destination, u8 levels) {
  return request(INTERROGATE, levels, destination - 1, 0);
}

std::optional<Bytes> Receiver::Feed(u8 byte) {
  incoming_.push_back(byte);
  const FixedPacket* fixed = std::ranges::find(FIXED_PACKETS, incoming_[0], &FixedPacket::start);
  const bool with_length = incoming_[0] == START_WITH_LENGTH;
  if (with_length && incoming_.size() < 3) return std::nullopt;
  if (fixed != std::end(FIXED_PACKETS) && incoming_.size() < fixed->body_size + 2) return std::nullopt;
  if (with_length && incoming_.size() < incoming_[1] + 2u) return std::nullopt;

  const Bytes bytes = std::exchange(incoming_, {});
  if (bytes.size() >= 4 && sum_of(ByteView(bytes).subspan(1, bytes.size() - 2)) == bytes.back())
    return Bytes(bytes.begin() + (with_length ? 2 : 1), bytes.end() - 1);
  bad_bytes_ += static_cast<unsigned>(bytes.size());
  return std::nullopt;
}

}  // namespace sim::tlink
