#include "net/tcp/header.h"

#include "base/bytes.h"
#include "net/checksum.h"
#include "net/ip_header.h"

namespace zmx {
namespace {

constexpr size_t CHECKSUM_OFFSET = 16;

enum OptionKind : u8 { OPTION_END = 0, OPTION_NOTHING = 1, OPTION_MAX_SEGMENT = 2 };
constexpr u8 KIND_AND_LENGTH = 2;
constexpr u8 MAX_SEGMENT_OPTION_SIZE = 4;

u32 pseudo_header_sum(in_addr source, in_addr destination, size_t length) {
  return (source >> 16) + (source & 0xFFFF) + (destination >> 16) + (destination & 0xFFFF) + IP_PROTOCOL_TCP +
         static_cast<u32>(length);
}

// Stops at the first option whose length is impossible.
std::optional<u16> find_max_segment(std::span<const u8> options) {
  BigEndianReader in(options);
  std::optional<u16> max_segment;
  while (in.Remaining() > 0) {
    const u8 kind = in.U8();
    if (kind == OPTION_NOTHING) continue;
    const u8 length = in.U8();
    if (kind == OPTION_END || length < KIND_AND_LENGTH) break;
    const std::span<const u8> value = in.Bytes(length - KIND_AND_LENGTH);
    if (kind == OPTION_MAX_SEGMENT && value.size() == sizeof(u16)) max_segment = load_be16(value.data());
  }
  return max_segment;
}

}  // namespace

size_t TcpHeader::size() const { return TCP_HEADER_SIZE + (max_segment ? MAX_SEGMENT_OPTION_SIZE : 0); }

void TcpHeader::Write(std::span<u8> segment) const {
  BigEndianWriter out(segment);
  out.U16(from.port).U16(to.port).U32(sequence.value).U32(acknowledgement.value);
  out.U8(static_cast<u8>(size() / sizeof(u32) << 4)).U8(flags).U16(window).U16(0).U16(urgent_offset);
  if (max_segment) out.U8(OPTION_MAX_SEGMENT).U8(MAX_SEGMENT_OPTION_SIZE).U16(*max_segment);
  set_checksum(segment, CHECKSUM_OFFSET, pseudo_header_sum(from.address, to.address, segment.size()));
}

std::optional<ParsedSegment> tcp_parse(in_addr source, in_addr destination, std::span<const u8> segment) {
  if (in_cksum(segment, pseudo_header_sum(source, destination, segment.size())) != CHECKSUM_GOOD)
    return std::nullopt;
  BigEndianReader in(segment);
  TcpHeader header{{source, in.U16()}, {destination, in.U16()}, {in.U32()}, {in.U32()}};
  const size_t text_offset = (in.U8() >> 4) * sizeof(u32);
  header.flags = in.U8();
  header.window = in.U16();
  in.Skip(sizeof(u16));  // The checksum.
  header.urgent_offset = in.U16();
  if (text_offset < TCP_HEADER_SIZE || text_offset > segment.size()) return std::nullopt;
  header.max_segment = find_max_segment(in.Bytes(text_offset - TCP_HEADER_SIZE));
  return ParsedSegment{header, text_offset};
}

}  // namespace zmx
