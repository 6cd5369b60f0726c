// Addresses, and their conversion to and from text. Any context.
//
// Addresses and ports are plain numbers everywhere in the firmware: 10.10.0.201 is 0x0A0A00C9. Byte order
// matters only where they enter or leave a packet or a settings record.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "base/bounded_string.h"

namespace zmx {

using in_addr = u32;
using MacAddress = std::array<u8, 6>;

constexpr in_addr make_address(u8 a, u8 b, u8 c, u8 d) {
  return u32{a} << 24 | u32{b} << 16 | u32{c} << 8 | d;
}

inline constexpr in_addr ADDRESS_ANY = 0;
inline constexpr in_addr ADDRESS_BROADCAST = make_address(255, 255, 255, 255);
inline constexpr in_addr ADDRESS_LOOPBACK = make_address(127, 0, 0, 1);
inline constexpr in_addr FIRST_MULTICAST_ADDRESS = make_address(224, 0, 0, 0);

constexpr bool is_multicast(in_addr address) { return address >> 28 == FIRST_MULTICAST_ADDRESS >> 28; }
constexpr bool is_loopback(in_addr address) { return address >> 24 == ADDRESS_LOOPBACK >> 24; }
constexpr bool same_network(in_addr a, in_addr b, in_addr mask) { return ((a ^ b) & mask) == 0; }

// The netmask that an address's class implies.
constexpr in_addr class_mask_of(in_addr address) {
  if (address < make_address(128, 0, 0, 0)) return make_address(255, 0, 0, 0);
  return address < make_address(192, 0, 0, 0) ? make_address(255, 255, 0, 0) : make_address(255, 255, 255, 0);
}

inline constexpr u8 FAMILY_INET = 0;

// One end of a conversation.
struct sockaddr {
  in_addr address = ADDRESS_ANY;
  u16 port = 0;
  u8 family = FAMILY_INET;

  constexpr bool operator==(const sockaddr&) const = default;
};

// The parsers allow blanks and a sign before each field, and do not look at what follows the last one.
std::optional<in_addr> parse_dotted_quad(const char* text);
std::optional<MacAddress> parse_mac_address(const char* text);

// Fills all of `bytes`, or its first six, from fields of at most 255. On failure it changes nothing.
bool parse_byte_list(const char* text, std::span<u8> bytes, char separator, int base);

// Accepts anything: a field ends at any character but a digit, and missing fields are 0.
in_addr inet_addr_host(const char* text);

using AddressText = BoundedString<15>;
AddressText dotted_quad(in_addr address);

// The same text in one buffer that all callers share: use it before the next call.
const char* inet_ntoa_static(in_addr address);

}  // namespace zmx
