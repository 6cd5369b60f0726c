// Ethernet frames, from the wire to the sockets. A record is a byte of `Help` and a frame.
#include "sim/board/fast_ethernet.h"
#include "tests/fuzz/rig.h"

namespace zmx::test::fuzz {
namespace {

using sim::Bytes;
using sim::ByteView;
using sim::IpPacket;
using sim::TcpSegment;

// What the fuzzer could not find out for itself.
enum Help : u8 {
  ADDRESS = 1,       // The frame is for the controller.
  IP_SUMS = 2,       // The IP header has the right length and checksum.
  PAYLOAD_SUM = 4,   // So has ICMP, IGMP, UDP or TCP.
  CONVERSATION = 8,  // TCP's two numbers count from where the controller's last segment left them.
  ALL_HELP = 15,
};

constexpr sim::MacAddress CONTROLLER_MAC = {0x02, 0x5A, 0x4D, 0x58, 0x01, 0x00};
constexpr sim::MacAddress STRANGER_MAC = {0x02, 0, 0, 0, 0, 0x77};
constexpr sim::IpAddress CONTROLLER = sim::controller_address(Slot::TOP);
constexpr u8 PROTOCOL_IGMP = 2;

constexpr size_t IP_HEADER_SIZE = 20;
constexpr size_t IP_LENGTH = 2;
constexpr size_t IP_PROTOCOL = 9;
constexpr size_t IP_CHECKSUM = 10;
constexpr size_t IP_ADDRESSES = 12;
constexpr size_t ICMP_CHECKSUM = 2;
constexpr size_t UDP_CHECKSUM = 6;
constexpr size_t TCP_SEQUENCE = 4;
constexpr size_t TCP_ACKNOWLEDGEMENT = 8;
constexpr size_t TCP_CHECKSUM = 16;

// The controller's last segment to each port of the stranger.
using Conversations = std::map<u16, TcpSegment>;

// Writes the checksum at `field`, over all of `bytes` and whatever `partial_sum` already counts.
// The field is itself among the bytes summed, so it must be zero first. Bytes too short to hold
// the field are left as they are.
void seal(std::span<u8> bytes, size_t field, u32 partial_sum = 0) {
  if (bytes.size() < field + 2) return;
  sim::store_be(&bytes[field], 2, 0);
  sim::store_be(&bytes[field], 2, sim::internet_checksum(bytes, partial_sum));
}

// TCP and UDP also sum a pseudo header: the protocol, the payload's length and the four 16-bit
// words of the two addresses. For 20 bytes of TCP the sum starts at 6 + 20 = 26. Other protocols
// are sealed as ICMP is; IGMP has its checksum at the same place. `header` must have at least 20
// bytes, which help_packet() sees to.
void seal_payload(ByteView header, std::span<u8> payload) {
  const u8 protocol = header[IP_PROTOCOL];
  if (protocol != sim::PROTOCOL_TCP && protocol != sim::PROTOCOL_UDP) return seal(payload, ICMP_CHECKSUM);
  auto pseudo_header = static_cast<u32>(protocol + payload.size());
  for (size_t at = IP_ADDRESSES; at < IP_HEADER_SIZE; at += 2) pseudo_header += sim::load_be(&header[at], 2);
  seal(payload, protocol == sim::PROTOCOL_TCP ? TCP_CHECKSUM : UDP_CHECKSUM, pseudo_header);
}

// Turns the record's two numbers from distances into real ones. If the controller last sent a SYN
// with sequence 1000 and acknowledgement 501, a record with 0 and 0 gets sequence 501 and
// acknowledgement 1001.
void join_conversation(std::span<u8> tcp, const Conversations& conversations) {
  if (tcp.size() < TCP_CHECKSUM) return;
  // The first two bytes are the source port, the stranger's, by which overhear() files the
  // controller's segments. Before the controller has sent anything to that port, as with the first
  // SYN, the numbers stay as the record has them.
  const auto found = conversations.find(static_cast<u16>(sim::load_be(tcp.data(), 2)));
  if (found == conversations.end()) return;
  const TcpSegment& last = found->second;
  const auto add = [&](size_t field, size_t base) {
    // The sum wraps at 32 bits, as TCP's numbers do.
    sim::store_be(&tcp[field], 4, static_cast<u32>(sim::load_be(&tcp[field], 4) + base));
  };
  // SYN and FIN take up a sequence number as a byte of data would, so the acknowledgement must
  // count it.
  const bool takes_a_number = (last.flags & (TcpSegment::SYN | TcpSegment::FIN)) != 0;
  add(TCP_SEQUENCE, last.acknowledgement);
  add(TCP_ACKNOWLEDGEMENT, last.sequence + last.payload.size() + (takes_a_number ? 1 : 0));
}

// The order matters: the conversation's numbers must be in place before the payload's checksum
// covers them, and the IP length before the header's does.
void help_packet(std::span<u8> packet, unsigned help, const Conversations& conversations) {
  if (packet.size() < IP_HEADER_SIZE) return;
  // The low four bits give the header's length in words of 4 bytes, and the fuzzer may put
  // anything there. 0 is taken as 20 bytes; 15 means 60, but in a packet of 40 the header ends at
  // 40 and the payload is empty. The check above keeps the clamp's lower bound from passing its
  // upper one.
  const std::span<u8> header = packet.first(std::clamp<size_t>((packet[0] & 15) * 4, 20, packet.size()));
  const std::span<u8> payload = packet.subspan(header.size());
  if ((help & CONVERSATION) != 0 && header[IP_PROTOCOL] == sim::PROTOCOL_TCP)
    join_conversation(payload, conversations);
  if ((help & PAYLOAD_SUM) != 0) seal_payload(header, payload);
  if ((help & IP_SUMS) == 0) return;
  sim::store_be(&header[IP_LENGTH], 2, static_cast<u32>(packet.size()));
  seal(header, IP_CHECKSUM);
}

Bytes frame_of(Input record, const Conversations& conversations) {
  const unsigned help = take_number(record);
  record = record.substr(0, sim::ETHERNET_MAX_FRAME);
  Bytes frame(record.begin(), record.end());
  if (frame.size() > sim::ETHERNET_HEADER_SIZE)
    help_packet(std::span(frame).subspan(sim::ETHERNET_HEADER_SIZE), help, conversations);
  // Padding comes after the help, so that the IP length and the checksums do not count it.
  frame.resize(std::max(frame.size(), sim::ETHERNET_MIN_FRAME));
  // Even an empty record now has room for the address, as the frame has been padded.
  if ((help & ADDRESS) != 0) std::ranges::copy(CONTROLLER_MAC, frame.begin());
  return frame;
}

// Keeps the segment from the stranger's own TCP, which would reset the connection.
bool overhear(ByteView frame, Conversations& conversations) {
  const std::optional<IpPacket> packet = IpPacket::InFrame(frame);
  if (!packet || packet->source != CONTROLLER || packet->protocol != sim::PROTOCOL_TCP) return false;
  const std::optional<TcpSegment> segment = TcpSegment::Decode(*packet);
  // A later segment to the same port replaces the earlier one. What does not decode as TCP is not
  // held back.
  if (segment) conversations[segment->to.port] = *segment;
  return segment.has_value();
}

// Trims the frame to exactly its headers and payload, because help_packet() takes every byte after
// the Ethernet header for the IP packet. An ICMP message of 8 bytes makes a frame of 14 + 20 + 8 =
// 42. The packet must have no IP options.
Bytes frame_around(const IpPacket& packet) {
  Bytes frame = sim::ethernet_frame(CONTROLLER_MAC, STRANGER_MAC, sim::ETHERTYPE_IPV4, packet.Encode());
  frame.resize(sim::ETHERNET_HEADER_SIZE + IP_HEADER_SIZE + packet.payload.size());
  return frame;
}

std::string record(ByteView frame, u8 help = ALL_HELP) {
  return static_cast<char>(help) + sim::text_of(frame);
}

std::string ip_record(u8 protocol, Bytes payload, u16 fragment = 0, u8 help = ALL_HELP) {
  return record(frame_around({sim::HOST_ADDRESS, CONTROLLER, protocol, 7, fragment, 64, std::move(payload)}),
                help);
}

// The stranger's port is 5000 throughout, so the records of one seed share a conversation. With
// join_conversation(), `ahead` is the distance from the next byte that the controller expects, and
// the 0 after it acknowledges everything it has sent.
std::string tcp_record(u16 port, u8 flags, std::string_view data = {}, u32 ahead = 0, Bytes options = {}) {
  const TcpSegment segment{{sim::HOST_ADDRESS, 5000}, {CONTROLLER, port},        ahead, 0, flags, 4096,
                           std::move(options),        {data.begin(), data.end()}};
  return record(frame_around(segment.Encode()));
}

std::string tcp_seed(u16 port, std::string_view request) {
  using enum TcpSegment::Flags;
  // "early" is sent before the request but lies behind it, so the controller has to deal with a
  // gap. For ".IV12\r" it starts 6 bytes ahead, and the request then fills bytes 0 to 5.
  return joined({tcp_record(port, SYN, "", 0, {2, 4, 5, 180, 1, 3, 3, 2}), tcp_record(port, ACK),
                 tcp_record(port, ACK, "early", static_cast<u32>(request.size())),
                 tcp_record(port, ACK | PSH, request), tcp_record(port, ACK), tcp_record(port, ACK | FIN),
                 tcp_record(port, ACK)});
}

std::string arp_seed() {
  Bytes request = {0, 1, 8, 0, 6, 4, 0, 1};
  request.insert(request.end(), STRANGER_MAC.begin(), STRANGER_MAC.end());
  sim::append_be(request, 4, sim::address_on(sim::BACKPLANE_B, 77));
  request.resize(request.size() + STRANGER_MAC.size());
  sim::append_be(request, 4, CONTROLLER);
  // No help: ADDRESS would overwrite the broadcast address, and the rest would treat the ARP
  // request as an IP packet.
  return record(sim::ethernet_frame(sim::BROADCAST_MAC, STRANGER_MAC, sim::ETHERTYPE_ARP, request), 0);
}

// An error about one of the controller's own segments.
std::string icmp_error_record(u8 type, u8 code) {
  Bytes message = {type, code, 0, 0, 10, 10, 0, 1};
  // The ports are those of tcp_record() reversed, so the error concerns the connection that the
  // SYN before it in the seed has begun.
  const TcpSegment quoted{{CONTROLLER, TALVEX_PORT}, {sim::HOST_ADDRESS, 5000}};
  for (const u8 byte : quoted.Encode().Encode()) message.push_back(byte);
  return ip_record(sim::PROTOCOL_ICMP, message);
}

}  // namespace

void run_ethernet(Input input) {
  Rig& rig = Rig::Get();
  sim::Lan& lan = rig.lan(sim::BACKPLANE_B);
  Conversations conversations;
  // The filter refers to this function's `conversations`, so it must be removed before the
  // function returns.
  lan.SetFilter(
      [&](const sim::Station& /*sender*/, ByteView frame) { return !overhear(frame, conversations); });
  rig.host();  // The stranger's address must be answered for.

  // Not through the network, whose switch and hosts would believe forged addresses.
  sim::Station& unit = rig.top().ethernet(sim::BACKPLANE_B);
  for (const Input record : records_of(input)) {
    unit.Receive(frame_of(record, conversations));
    // The answer must be overheard before the next frame is made, since that frame's numbers may
    // count from it.
    rig.Pass(1ms);
  }

  // The next input will want these ports.
  for (const auto& [port, last] : Conversations(conversations)) {
    // The controller's last acknowledgement is the sequence number that it expects next, which
    // makes the reset a valid one for that connection.
    const TcpSegment reset{last.to, last.from, last.acknowledgement, 0, TcpSegment::RST};
    Bytes frame = frame_around(reset.Encode());
    frame.resize(sim::ETHERNET_MIN_FRAME);
    unit.Receive(frame);
  }
  rig.Pass(1ms);
  lan.SetFilter({});
}

Seeds ethernet_seeds() {
  // In the fragmented seed the last piece comes first, then the first, then the middle. Offsets
  // count in units of 8 bytes: 2 is byte 16, and MORE_FRAGMENTS | 1 is byte 8.
  constexpr u16 MORE_FRAGMENTS = 0x2000;
  // The checksum is already right: the only other word that is not zero is 0x0800, whose
  // complement is 0xF7FF. The other fragments are zeros, so it holds for the whole message too.
  // Those records go without PAYLOAD_SUM, which would put a checksum into each piece.
  const Bytes echo = {8, 0, 0xF7, 0xFF, 0, 0, 0, 0};
  const sim::Datagram datagram{{sim::HOST_ADDRESS, 700}, {CONTROLLER, 17748}, Bytes(40)};
  return {
      arp_seed(),
      ip_record(sim::PROTOCOL_ICMP, echo),
      ip_record(PROTOCOL_IGMP, {0x11, 10, 0, 0, 0, 0, 0, 0}),
      record(frame_around(datagram.Encode())),
      joined({ip_record(sim::PROTOCOL_ICMP, Bytes(16), 2, ADDRESS | IP_SUMS),
              ip_record(sim::PROTOCOL_ICMP, echo, MORE_FRAGMENTS, ADDRESS | IP_SUMS),
              ip_record(sim::PROTOCOL_ICMP, Bytes(8), MORE_FRAGMENTS | 1, ADDRESS | IP_SUMS)}),
      joined({tcp_record(TALVEX_PORT, TcpSegment::SYN), icmp_error_record(3, 3), icmp_error_record(4, 0),
              icmp_error_record(5, 1)}),
      tcp_seed(TALVEX_PORT, ".IV12\r"),
      tcp_seed(21, "QUIT\r\n"),
      tcp_seed(23, "\xFF\xFD\x01\xFF\xFA\x18\x01\xFF\xF0"),
  };
}

}  // namespace zmx::test::fuzz
