#include "sim/host/uplink_gate.h"

#include <cstdio>

namespace sim {
namespace {

constexpr u16 FTP_PORT = 21;
constexpr u16 FRAGMENT_BITS = 0x3FFF;
constexpr size_t ARP_TARGET = ETHERNET_HEADER_SIZE + 24;

bool is_arp_for_host(ByteView frame) {
  return frame.size() >= ARP_TARGET + 4 && load_be(&frame[12], 2) == ETHERTYPE_ARP &&
         load_be(&frame[ARP_TARGET], 4) == HOST_ADDRESS;
}

// The frame with another packet in it.
Bytes reframed(ByteView frame, const IpPacket& packet) {
  Bytes result = packet.Encode();
  result.insert(result.begin(), frame.begin(), frame.begin() + ETHERNET_HEADER_SIZE);
  return result;
}

// Lets `change` alter the two ends of a TCP or UDP packet. Empty when it is neither.
template <typename Change>
Bytes with_ends(ByteView frame, const IpPacket& packet, Change change) {
  const auto changed = [&](auto message) {
    change(message.from, message.to);
    return reframed(frame, message.Encode());
  };
  if ((packet.fragment & FRAGMENT_BITS) != 0) return {};
  if (const auto segment = TcpSegment::Decode(packet)) return changed(*segment);
  if (const auto datagram = Datagram::Decode(packet)) return changed(*datagram);
  return {};
}

}  // namespace

Bytes UplinkGate::Outward(ByteView frame) {
  if (is_arp_for_host(frame)) return {frame.begin(), frame.end()};
  const std::optional<IpPacket> packet = IpPacket::InFrame(frame);
  if (!packet || packet->destination != HOST_ADDRESS) return {};
  if (packet->protocol == PROTOCOL_ICMP) return reframed(frame, *packet);
  return with_ends(frame, *packet, [&](const Endpoint& controller, Endpoint& host) {
    if (host_port(host.port) == host.port) return;
    host.port = host_port(host.port);
    moved_.emplace(packet->protocol, controller, host.port);
  });
}

Bytes UplinkGate::Inward(ByteView frame) const {
  Bytes result;
  if (const std::optional<IpPacket> packet = IpPacket::InFrame(frame); packet && !moved_.empty()) {
    result = with_ends(frame, *packet, [&](Endpoint& host, const Endpoint& controller) {
      if (moved_.contains({packet->protocol, controller, host.port})) host.port -= LOW_PORT_OFFSET;
    });
  }
  if (result.empty()) result.assign(frame.begin(), frame.end());
  if (result.size() < ETHERNET_MIN_FRAME) result.resize(ETHERNET_MIN_FRAME);
  return result;
}

std::optional<Endpoint> announced_passive_port(ByteView frame) {
  const std::optional<IpPacket> packet = IpPacket::InFrame(frame);
  const std::optional<TcpSegment> segment = packet ? TcpSegment::Decode(*packet) : std::nullopt;
  if (!segment || segment->from.port != FTP_PORT) return std::nullopt;

  const std::string replies = '\n' + text_of(segment->payload);
  const size_t reply = replies.find("\n227 ");
  u8 high = 0;
  u8 low = 0;
  if (reply == std::string::npos ||
      std::sscanf(&replies[reply], " 227%*[^0-9]%*u,%*u,%*u,%*u,%hhu,%hhu", &high, &low) != 2)
    return std::nullopt;
  return Endpoint{segment->from.address, static_cast<u16>(high << 8 | low)};
}

}  // namespace sim
