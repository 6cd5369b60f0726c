// The TCP header, read from and written to a packet's bytes, and the order of sequence numbers. It keeps no
// state. The only option is the maximum segment size: window scaling and timestamps are never agreed to.
#pragma once

#include <optional>
#include <span>

#include "net/address.h"

namespace zmx {

inline constexpr size_t TCP_HEADER_SIZE = 20;

enum TcpFlag : u8 {
  FLAG_FIN = 0x01,
  FLAG_SYN = 0x02,
  FLAG_RST = 0x04,
  FLAG_PSH = 0x08,
  FLAG_ACK = 0x10,
  FLAG_URG = 0x20,
};

// A place in a stream. They wrap, so the order of two is the sign of their distance.
struct Sequence {
  u32 value = 0;

  constexpr Sequence operator+(u32 count) const { return {value + count}; }
  constexpr Sequence operator-(u32 count) const { return {value - count}; }
  constexpr s32 operator-(Sequence other) const { return static_cast<s32>(value - other.value); }
  constexpr void operator+=(u32 count) { value += count; }
  constexpr auto operator<=>(Sequence other) const { return *this - other <=> 0; }
  constexpr bool operator==(const Sequence&) const = default;
};

struct TcpHeader {
  sockaddr from;
  sockaddr to;
  Sequence sequence = {};
  Sequence acknowledgement = {};
  u8 flags = 0;
  u16 window = 0;
  u16 urgent_offset = 0;
  std::optional<u16> max_segment = {};

  bool Has(int any_of_flags) const { return (flags & any_of_flags) != 0; }

  // As `Write` makes it.
  size_t size() const;

  // The segment has room for the header, and its text is already behind that. Fills in the checksum.
  void Write(std::span<u8> segment) const;
};

struct ParsedSegment {
  TcpHeader header;
  size_t text_offset;
};

// Nothing when its lengths or its checksum are wrong.
std::optional<ParsedSegment> tcp_parse(in_addr source, in_addr destination, std::span<const u8> segment);

}  // namespace zmx
