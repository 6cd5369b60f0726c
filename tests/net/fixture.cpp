/*
 * Puts a scripted peer on one of the board's simulated networks and starts a board whose stack is
 * running. What the peer says goes through SendFrame to the LAN; what it hears comes in through
 * Receive, which answers a request for the peer's own address or stores the frame. Segments are
 * decoded from packets and packets from frames, and as taking the frames empties the store,
 * whatever a higher layer cannot decode is lost to later calls.
 */
#include "tests/net/fixture.h"

#include "net/network.h"
#include "tests/support/network.h"

namespace zmx::test {

Wire::Wire(Frame& frame, sim::Network network) : lan_(frame.lan(network)), network_(network) {
  lan_.Attach(*this);
}

void Wire::SendFrame(const sim::MacAddress& to, u16 type, sim::ByteView payload) const {
  Transmit(sim::ethernet_frame(to, MAC, type, payload));
}

void Wire::SendBytes(sim::ByteView ip_packet) const {
  // The network's number doubles as the number of the card's unit on it.
  SendFrame(get_mac_address(static_cast<int>(network_)), sim::ETHERTYPE_IPV4, ip_packet);
}

void Wire::SendArp(u16 operation, in_addr sender, in_addr target, const sim::MacAddress& sender_mac) const {
  std::array<u8, 28> message{};
  BigEndianWriter out(message);
  out.U16(1).U16(sim::ETHERTYPE_IPV4).U8(6).U8(4).U16(operation);
  // A given sender_mac goes into the message alone; the frame itself still leaves from MAC. The
  // six filled bytes are the target's hardware address, and the whole comes to 8 + 10 + 10 = 28
  // bytes.
  out.Bytes(sender_mac).U32(sender).Fill(6).U32(target);
  SendFrame(sim::BROADCAST_MAC, sim::ETHERTYPE_ARP, message);
}

void Wire::Receive(sim::ByteView frame) {
  const in_addr own = sim::address_on(network_, 50);
  // The offsets count from the start of the frame, with 14 bytes of Ethernet header: 20 is the ARP
  // operation, 28 the sender's address and 38 the target's. A request answered here is not stored.
  const bool asks_for_us = load_be16(&frame[12]) == sim::ETHERTYPE_ARP && load_be16(&frame[20]) == 1 &&
                           load_be32(&frame[38]) == own;
  if (asks_for_us && answers_arp) return SendArp(2, own, load_be32(&frame[28]));
  frames_.emplace_back(frame.begin(), frame.end());
}

std::vector<IpPacket> Wire::TakePackets() {
  std::vector<IpPacket> packets;
  for (const Bytes& frame : TakeFrames())
    if (const std::optional<IpPacket> packet = IpPacket::InFrame(frame)) packets.push_back(*packet);
  return packets;
}

std::vector<TcpSegment> Wire::TakeSegments() {
  std::vector<TcpSegment> segments;
  for (const IpPacket& packet : TakePackets())
    if (const std::optional<TcpSegment> segment = TcpSegment::Decode(packet)) segments.push_back(*segment);
  return segments;
}

NetBoard::NetBoard(const Job& adjust, const Setup& setup) : Board(setup) {
  StartNetwork(*this, adjust);
  Settle();
}

bool NetBoard::AnswersPing() {
  // Old replies must go first, or one of them would pass for the answer.
  host().echo_replies().clear();
  host().Ping(CARD, sim::bytes_of("are you there"));
  return RunUntil([&] { return !host().echo_replies().empty(); }, 100ms);
}

int NetBoard::Listen(u16 port, int backlog) {
  int fd = -1;
  Run([&] {
    // ASSERT_EQ needs a function that returns void, which the job is and Listen is not.
    fd = socket();
    ASSERT_EQ(bind(fd, {.port = port}), 0);
    ASSERT_EQ(listen(fd, backlog), 0);
  });
  return fd;
}

std::string NetBoard::ReadToEnd(int fd) {
  std::string text;
  std::array<u8, 3000> buffer{};
  for (int count = 0; (count = recv(fd, buffer)) > 0;) text += text_of(std::span(buffer).first(count));
  return text;
}

IpPacket echo_request(in_addr from, in_addr to, size_t data_size) {
  Bytes message = {8, 0, 0, 0, 0x12, 0x34, 0, 7};
  for (const char byte : noise(data_size)) message.push_back(static_cast<u8>(byte));
  // The checksum is summed while its own two bytes are still zero.
  store_be16(&message[2], sim::internet_checksum(message));
  return {.source = from, .destination = to, .protocol = sim::PROTOCOL_ICMP, .payload = message};
}

IpPacket datagram(in_addr to, u16 port, std::string_view payload) {
  return sim::Datagram{{WIRE, 999}, {to, port}, {payload.begin(), payload.end()}}.Encode();
}

IpPacket fragment_of(const IpPacket& whole, size_t offset, size_t length) {
  // The offset must be a multiple of 8, the unit of the header field. Of a payload of 3009 bytes,
  // offset 2960 and length 1480 give an end of 3009, a field of 370 and no flag for more to
  // follow.
  const size_t end = std::min(offset + length, whole.payload.size());
  IpPacket fragment = whole;
  fragment.fragment = static_cast<u16>(offset / 8 | (end < whole.payload.size() ? 0x2000 : 0));
  fragment.payload.assign(whole.payload.data() + offset, whole.payload.data() + end);
  return fragment;
}

void mend_header_checksum(Bytes& ip_packet) {
  // A damaged length nibble may claim up to 60 bytes, more than the packet has.
  const size_t length = std::min<size_t>((ip_packet[0] & 0x0F) * 4, ip_packet.size());
  store_be16(&ip_packet[10], 0);
  store_be16(&ip_packet[10], sim::internet_checksum(std::span(ip_packet).first(length)));
}

}  // namespace zmx::test
