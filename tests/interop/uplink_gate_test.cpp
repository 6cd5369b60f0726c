// What the default uplink lets out of the frame.
#include "sim/host/uplink_gate.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

constexpr IpAddress TOP = controller_address(Slot::TOP);

Bytes frame_of(const IpPacket& packet) { return ethernet_frame({2}, {4}, ETHERTYPE_IPV4, packet.Encode()); }
Datagram datagram_in(const Bytes& frame) {
  return Datagram::Decode(IpPacket::InFrame(frame).value()).value();
}

TEST(UplinkGate, DropsEverythingThatIsNotForTheHost) {
  UplinkGate gate;
  // Besides outside addresses and loopback, these are a neighbour of the host, the broadcast
  // address, the host's number on the other backplane, and zero.
  for (const IpAddress to : {ip_address(192, 0, 2, 1), ip_address(127, 0, 0, 1), address_on(BACKPLANE_B, 251),
                             address_on(BACKPLANE_B, 255), address_on(BACKPLANE_A, 250), IpAddress{0}}) {
    const Endpoint from{TOP, 5000};
    for (const IpPacket& packet :
         {Datagram{from, {to, 53}}.Encode(),
          TcpSegment{.from = from, .to = {to, 80}, .flags = TcpSegment::SYN}.Encode(),
          IpPacket{.source = TOP, .destination = to, .protocol = PROTOCOL_ICMP, .payload = Bytes(8)}})
      EXPECT_TRUE(gate.Outward(frame_of(packet)).empty())
          << to_string(to) << " protocol " << +packet.protocol;
  }
  // A frame that is not IPv4 has no address to compare with the host's and must be dropped as
  // well.
  EXPECT_TRUE(gate.Outward(ethernet_frame({2}, {4}, 0x86DD, Bytes(60))).empty()) << "IPv6";
}

// Ports below 1024 move up by 10000, so 123 becomes 10123, while 1024 is the first to stay as it
// is.
TEST(UplinkGate, MovesTheHostsLowPortsAndMovesTheAnswersBack) {
  UplinkGate gate;
  const Endpoint client{TOP, 5000};
  EXPECT_EQ(datagram_in(gate.Outward(frame_of(Datagram{client, {HOST_ADDRESS, 123}}.Encode()))).to.port,
            10123);
  EXPECT_EQ(datagram_in(gate.Outward(frame_of(Datagram{client, {HOST_ADDRESS, 1024}}.Encode()))).to.port,
            1024);
  // The answer must seem to come from the port the client wrote to, so the outward frame to port
  // 123 has to come first.
  EXPECT_EQ(datagram_in(gate.Inward(frame_of(Datagram{{HOST_ADDRESS, 10123}, client}.Encode()))).from.port,
            123);
  // Nothing was sent to port 124 before, so 10124 is taken for a port of its own and stays.
  EXPECT_EQ(datagram_in(gate.Inward(frame_of(Datagram{{HOST_ADDRESS, 10124}, client}.Encode()))).from.port,
            10124);
}

}  // namespace
}  // namespace sim
