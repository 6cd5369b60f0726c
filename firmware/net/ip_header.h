// The fixed part of the IPv4 header, read from and written to a packet's bytes. It keeps no state.
#pragma once

#include <span>

#include "net/address.h"

namespace zmx {

inline constexpr size_t IP_HEADER_SIZE = 20;
inline constexpr size_t IP_MAX_DATAGRAM = 0xFFFF;
inline constexpr u8 IP_VERSION = 4;
inline constexpr u8 IP_USUAL_TTL = 64;

inline constexpr u16 IP_DONT_FRAGMENT = 0x4000;
inline constexpr u16 IP_MORE_FRAGMENTS = 0x2000;
inline constexpr u16 IP_FRAGMENT_OFFSET = 0x1FFF;  // In units of eight bytes.

enum IpProtocol : u8 {
  IP_PROTOCOL_ICMP = 1,
  IP_PROTOCOL_IGMP = 2,
  IP_PROTOCOL_TCP = 6,
  IP_PROTOCOL_UDP = 17,
};

struct IpHeader {
  u8 version = IP_VERSION;
  u8 header_length = IP_HEADER_SIZE;  // In bytes, with the options.
  u8 type_of_service = 0;
  u16 total_length = 0;
  u16 identification = 0;
  u16 fragment = 0;  // The flags and the offset.
  u8 time_to_live = IP_USUAL_TTL;
  u8 protocol = 0;
  in_addr source = ADDRESS_ANY;
  in_addr destination = ADDRESS_ANY;

  bool is_fragment() const { return (fragment & ~IP_DONT_FRAGMENT) != 0; }
  u32 fragment_offset() const { return (fragment & IP_FRAGMENT_OFFSET) * 8u; }

  // Checks nothing: what is missing reads as 0.
  static IpHeader Read(std::span<const u8> packet);

  // Writes a header of version 4 without options, and its checksum.
  void Write(std::span<u8> packet) const;
};

}  // namespace zmx
