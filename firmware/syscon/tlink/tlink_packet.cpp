#include "syscon/tlink/tlink_packet.h"

#include "base/assert.h"

namespace zmx {
namespace {

std::optional<TTlinkRequest> encode(u8 kind, TSrcDest source, TSrcDest dest, TLevel levels) {
  if (source > TLINK_MAX_NUMBER || dest > TLINK_MAX_NUMBER) return std::nullopt;
  return TTlinkRequest{{static_cast<u8>(kind | dest >> 8 << 4 | source >> 8 << 6), static_cast<u8>(levels),
                        static_cast<u8>(dest), static_cast<u8>(source)}};
}

}  // namespace

std::optional<TTlinkRequest> TTlinkRequest::Read(BigEndianReader& in) {
  const TTlinkRequest request{{in.U8(), in.U8(), in.U8(), in.U8()}};
  return in.Ok() ? std::optional(request) : std::nullopt;
}

std::optional<TTlinkRequest> TTlinkRequest::Crosspoint(TSrcDest source, TSrcDest dest, TLevel levels) {
  return encode(XPT, source, dest, levels);
}

std::optional<TTlinkRequest> TTlinkRequest::Lock(TSrcDest dest, TDestLock lock) {
  return encode(lock == DEST_LOCKED ? LOCK | 0x80 : int{LOCK}, 0, dest, 0);
}

std::optional<TTlinkRequest> TTlinkRequest::Interrogate(TSrcDest dest, TLevel levels) {
  return encode(INTERROGATE, 0, dest, levels);
}

TlinkWire::TlinkWire(u8 start, TTlinkCommand command, u8 id, std::span<const u8> payload) {
  ZMX_ASSERT(payload.size() <= TLINK_MAX_DATA);
  size_ = write_tlink_frame(bytes_, start, static_cast<u8>(command), id, payload);
}

std::optional<TTlinkPacket> TlinkReceiver::Feed(u8 byte) {
  switch (state_) {
    case HUNTING:
      Begin(tlink_fixed_length(byte), 0);
      if (byte == TLINK_START_COUNTED) state_ = LENGTH;
      break;
    case LENGTH:
      Begin(byte, byte);
      break;
    case BODY:
      body_[received_++] = byte;
      sum_ += byte;
      if (received_ == expected_) state_ = CHECKSUM;
      break;
    case CHECKSUM:
      state_ = HUNTING;
      if (byte != sum_) break;
      return TTlinkPacket{static_cast<TTlinkCommand>(body_[0]), body_[1],
                          std::span(body_).first(received_).subspan(2)};
  }
  return std::nullopt;
}

// What is too short for a command and an id is no packet.
void TlinkReceiver::Begin(u8 length, u8 sum) {
  state_ = length < TLINK_MIN_LENGTH ? HUNTING : BODY;
  expected_ = length - 1u;
  received_ = 0;
  sum_ = sum;
}

}  // namespace zmx
