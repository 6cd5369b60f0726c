// Builds and takes apart Ethernet, IPv4, UDP and TCP packets, for peers and for tests that send odd ones.
#pragma once

#include <optional>
#include <string>

#include "sim/board/ethernet.h"
#include "sim/frame/addresses.h"

namespace sim {

inline constexpr u16 ETHERTYPE_IPV4 = 0x0800;
inline constexpr u16 ETHERTYPE_ARP = 0x0806;
inline constexpr u8 PROTOCOL_ICMP = 1;
inline constexpr u8 PROTOCOL_TCP = 6;
inline constexpr u8 PROTOCOL_UDP = 17;

struct Endpoint {
  IpAddress address = 0;
  u16 port = 0;
  // NOLINTNEXTLINE(modernize-use-nullptr): the check misreads a defaulted comparison.
  auto operator<=>(const Endpoint&) const = default;
};

std::string to_string(IpAddress address);
inline ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const u8*>(text.data()), text.size()};
}
inline std::string text_of(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

u16 internet_checksum(ByteView bytes, u32 partial_sum = 0);

// Padded to the shortest frame that a wire carries.
Bytes ethernet_frame(const MacAddress& to, const MacAddress& from, u16 type, ByteView payload);

struct IpPacket {
  IpAddress source = 0;
  IpAddress destination = 0;
  u8 protocol = 0;
  u16 id = 0;
  u16 fragment = 0;  // Flags and offset, as on the wire.
  u8 ttl = 64;
  Bytes payload = {};

  Bytes Encode() const;
  static std::optional<IpPacket> Decode(ByteView bytes);  // Checks lengths and checksum.
  static std::optional<IpPacket> InFrame(ByteView frame);
};

struct Datagram {
  Endpoint from;
  Endpoint to;
  Bytes payload = {};

  IpPacket Encode() const;
  static std::optional<Datagram> Decode(const IpPacket& packet);
};

struct TcpSegment {
  enum Flags : u8 { FIN = 1, SYN = 2, RST = 4, PSH = 8, ACK = 16 };

  Endpoint from;
  Endpoint to;
  u32 sequence = 0;
  u32 acknowledgement = 0;
  u8 flags = 0;
  u16 window = 0;
  Bytes options = {};  // A multiple of four bytes.
  Bytes payload = {};

  IpPacket Encode() const;
  static std::optional<TcpSegment> Decode(const IpPacket& packet);  // Checks the checksum.
};

}  // namespace sim
