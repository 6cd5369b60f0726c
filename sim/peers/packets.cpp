#include "sim/peers/packets.h"

namespace sim {
namespace {

constexpr size_t IP_HEADER_SIZE = 20;
constexpr size_t UDP_HEADER_SIZE = 8;
constexpr size_t TCP_HEADER_SIZE = 20;

u16 field16(ByteView bytes, size_t offset) { return static_cast<u16>(load_be(&bytes[offset], 2)); }
u32 field32(ByteView bytes, size_t offset) { return load_be(&bytes[offset], 4); }

void append(Bytes& bytes, ByteView more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

u16 transport_checksum(const IpPacket& packet) {
  const u32 addresses = (packet.source >> 16) + (packet.source & 0xFFFF) + (packet.destination >> 16) +
                        (packet.destination & 0xFFFF);
  return internet_checksum(packet.payload,
                           addresses + packet.protocol + static_cast<u32>(packet.payload.size()));
}

IpPacket packet_with_ports(Endpoint from, Endpoint to, u8 protocol) {
  IpPacket packet{.source = from.address, .destination = to.address, .protocol = protocol};
  append_be(packet.payload, 2, from.port);
  append_be(packet.payload, 2, to.port);
  return packet;
}

}  // namespace

std::string to_string(IpAddress address) {
  std::string text;
  for (const int shift : {24, 16, 8, 0}) text += std::to_string(address >> shift & 0xFF) + (shift ? "." : "");
  return text;
}

u16 internet_checksum(ByteView bytes, u32 partial_sum) {
  u32 sum = partial_sum;
  for (size_t i = 0; i < bytes.size(); ++i) sum += i % 2 == 0 ? bytes[i] << 8 : bytes[i];
  while (sum > 0xFFFF) sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<u16>(~sum);
}

Bytes ethernet_frame(const MacAddress& to, const MacAddress& from, u16 type, ByteView payload) {
  Bytes frame(to.begin(), to.end());
  append(frame, from);
  append_be(frame, 2, type);
  append(frame, payload);
  if (frame.size() < ETHERNET_MIN_FRAME) frame.resize(ETHERNET_MIN_FRAME);
  return frame;
}

Bytes IpPacket::Encode() const {
  Bytes bytes = {0x45, 0};
  append_be(bytes, 2, static_cast<u32>(IP_HEADER_SIZE + payload.size()));
  append_be(bytes, 2, id);
  append_be(bytes, 2, fragment);
  append_be(bytes, 4, u32{ttl} << 24 | u32{protocol} << 16);
  append_be(bytes, 4, source);
  append_be(bytes, 4, destination);
  store_be(&bytes[10], 2, internet_checksum(bytes));
  append(bytes, payload);
  return bytes;
}

std::optional<IpPacket> IpPacket::Decode(ByteView bytes) {
  if (bytes.size() < IP_HEADER_SIZE || bytes[0] >> 4 != 4) return std::nullopt;
  const size_t header_size = size_t{4} * (bytes[0] & 0xF);
  const size_t size = field16(bytes, 2);
  if (header_size < IP_HEADER_SIZE || size < header_size || size > bytes.size()) return std::nullopt;
  if (internet_checksum(bytes.first(header_size)) != 0) return std::nullopt;
  return IpPacket{.source = field32(bytes, 12),
                  .destination = field32(bytes, 16),
                  .protocol = bytes[9],
                  .id = field16(bytes, 4),
                  .fragment = field16(bytes, 6),
                  .ttl = bytes[8],
                  .payload = Bytes(bytes.data() + header_size, bytes.data() + size)};
}

std::optional<IpPacket> IpPacket::InFrame(ByteView frame) {
  if (frame.size() < ETHERNET_HEADER_SIZE || field16(frame, 12) != ETHERTYPE_IPV4) return std::nullopt;
  return Decode(frame.subspan(ETHERNET_HEADER_SIZE));
}

IpPacket Datagram::Encode() const {
  IpPacket packet = packet_with_ports(from, to, PROTOCOL_UDP);
  append_be(packet.payload, 2, static_cast<u32>(UDP_HEADER_SIZE + payload.size()));
  append_be(packet.payload, 2, 0);  // No checksum.
  append(packet.payload, payload);
  return packet;
}

std::optional<Datagram> Datagram::Decode(const IpPacket& packet) {
  const ByteView bytes = packet.payload;
  if (packet.protocol != PROTOCOL_UDP || bytes.size() < UDP_HEADER_SIZE || field16(bytes, 4) != bytes.size())
    return std::nullopt;
  return Datagram{.from = {packet.source, field16(bytes, 0)},
                  .to = {packet.destination, field16(bytes, 2)},
                  .payload = Bytes(bytes.begin() + UDP_HEADER_SIZE, bytes.end())};
}

IpPacket TcpSegment::Encode() const {
  IpPacket packet = packet_with_ports(from, to, PROTOCOL_TCP);
  append_be(packet.payload, 4, sequence);
  append_be(packet.payload, 4, acknowledgement);
  append_be(packet.payload, 2, static_cast<u32>((TCP_HEADER_SIZE + options.size()) / 4 << 12 | flags));
  append_be(packet.payload, 2, window);
  append_be(packet.payload, 4, 0);
  append(packet.payload, options);
  append(packet.payload, payload);
  store_be(&packet.payload[16], 2, transport_checksum(packet));
  return packet;
}

std::optional<TcpSegment> TcpSegment::Decode(const IpPacket& packet) {
  const ByteView bytes = packet.payload;
  if (packet.protocol != PROTOCOL_TCP || bytes.size() < TCP_HEADER_SIZE) return std::nullopt;
  const size_t header_size = size_t{4} * (bytes[12] >> 4);
  if (header_size < TCP_HEADER_SIZE || header_size > bytes.size() || transport_checksum(packet) != 0)
    return std::nullopt;
  return TcpSegment{.from = {packet.source, field16(bytes, 0)},
                    .to = {packet.destination, field16(bytes, 2)},
                    .sequence = field32(bytes, 4),
                    .acknowledgement = field32(bytes, 8),
                    .flags = bytes[13],
                    .window = field16(bytes, 14),
                    .options = Bytes(bytes.data() + TCP_HEADER_SIZE, bytes.data() + header_size),
                    .payload = Bytes(bytes.data() + header_size, bytes.data() + bytes.size())};
}

}  // namespace sim
