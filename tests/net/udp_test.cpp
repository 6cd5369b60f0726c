// UDP endpoints, their multicast groups, and the SNTP client.
#include "net/udp.h"

#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "net/sntp.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr u16 PORT = 5000;
constexpr in_addr GROUP = make_address(239, 129, 2, 3);
constexpr sim::MacAddress GROUP_MAC = {0x01, 0x00, 0x5E, 1, 2, 3};
constexpr u8 QUERY = 0x11;
constexpr u8 REPORT = 0x16;
constexpr u8 LEAVE = 0x17;

// Every test starts with the endpoint already bound to the card's address and PORT. The board is
// declared after the endpoint and so is destroyed before it.
class Udp : public testing::Test {
 protected:
  Udp() {
    board.Run([this] { udp_socket(&endpoint), udp_bind(&endpoint, {CARD, PORT}); });
  }

  void Deliver(const IpPacket& packet) {
    board.wire.Send(packet);
    board.RunFor(1ms);
  }

  void DeliverToGroup(const IpPacket& packet) {
    board.wire.SendFrame(GROUP_MAC, sim::ETHERTYPE_IPV4, packet.Encode());
    board.Settle();
  }

  // The message is eight bytes with the group in the last four. The time to answer is in tenths of
  // a second, so 10 means one second. The packet goes to GROUP even when the group named inside is
  // another one.
  void HearIgmp(u8 type, u8 tenths, in_addr group) {
    Bytes message = {type, tenths, 0, 0};
    sim::append_be(message, 4, group);
    DeliverToGroup({.source = WIRE, .destination = GROUP, .protocol = 2, .payload = message});
  }

  void SetMembership(int option) {
    const MembershipRequest request{GROUP, CARD};
    board.Run(
        [&] { EXPECT_EQ(udp_setsockopt(&endpoint, NET_LEVEL_IP, option, &request, sizeof request), 0); });
  }

  // Taking the packets empties the wire's list, so each call reports only what was sent since the
  // last one. Any packet that is not IGMP fails the test. The checksum of a message that includes
  // its own checksum must come out as 0.
  std::vector<u8> IgmpSentWithin(sim::Time time) {
    board.RunFor(time);
    std::vector<u8> types;
    for (const IpPacket& packet : board.wire.TakePackets()) {
      EXPECT_EQ(std::tuple(packet.destination, packet.ttl, packet.protocol), std::tuple(0xE0000001, 1, 2));
      EXPECT_EQ(sim::internet_checksum(packet.payload), 0);
      EXPECT_EQ(load_be32(&packet.payload[4]), GROUP);
      types.push_back(packet.payload[0]);
    }
    return types;
  }

  udp_endpoint endpoint;
  NetBoard board;
};

// The fixture holds PORT, so the first bind fails. With 49153 taken by hand, the automatic choice
// gives 49152 and then steps over it to 49154. Binding an endpoint again is allowed, and closing
// one frees its port.
TEST_F(Udp, HandsOutPortsInTurnAndRefusesOnesThatAreTaken) {
  board.Run([] {
    udp_endpoint a, b;
    udp_socket(&a), udp_socket(&b);
    EXPECT_EQ(udp_bind(&a, {.port = PORT}), -1);
    EXPECT_EQ(udp_bind(&a, {.port = 1, .family = 1}), -1);
    EXPECT_EQ(udp_bind(&a, {.port = 49153}), 0);
    for (const u16 expected : {49152, 49154}) {
      EXPECT_EQ(udp_bind(&b, {}), 0);
      EXPECT_EQ(b.local.port, expected);
    }
    udp_close(&a);
    EXPECT_EQ(udp_bind(&b, {.port = 49153}), 0);
    udp_close(&b);
  });
}

TEST_F(Udp, SendsWhatFitsAFrameAndHearsTheAnswerWithoutBinding) {
  board.host().OnUdp(7,
                     [&](const sim::Datagram& asked) { board.host().SendUdp(7, asked.from, asked.payload); });
  board.Run([] {
    udp_endpoint client;
    udp_socket(&client);
    // 1472 bytes is a 1500-byte frame payload less 20 for the IP header and 8 for the UDP header,
    // so one more byte is refused. The second refusal is for the destination alone, as its text
    // would fit.
    const std::string text = noise(UDP_MAX_PAYLOAD);
    EXPECT_EQ(udp_sendto(&client, bytes_of(text + "x"), {HOST, 7}), -1);
    EXPECT_EQ(udp_sendto(&client, bytes_of(text), {make_address(172, 20, 1, 1), 7}), -1);
    for (const size_t room : {2000, 10, 0}) {
      EXPECT_EQ(udp_sendto(&client, bytes_of(text), {HOST, 7}), 1472);
      Bytes buffer(room);
      sockaddr from;
      // The result is the number of bytes stored, not the datagram's length: with room for 10, the
      // 1472-byte answer gives 10. The sender is filled in even when there is no room at all.
      buffer.resize(udp_recvfrom(&client, buffer, &from));
      EXPECT_EQ(sim::text_of(buffer), text.substr(0, room));
      EXPECT_EQ(from, (sockaddr{HOST, 7}));
    }
    udp_close(&client);
  });
}

TEST_F(Udp, ABoundAddressAlsoGetsBroadcastsButNotTheCardsOtherAddresses) {
  for (const in_addr to : {CARD, CARD | 0xFF, ADDRESS_BROADCAST}) Deliver(datagram(to, PORT, "yes"));
  Deliver(datagram(sim::controller_address(Slot::TOP, sim::BACKPLANE_A), PORT, "no"));
  Deliver(datagram(CARD, PORT + 1, "no"));
  EXPECT_EQ(endpoint.queue.size(), 3);
  // The refused datagrams are dropped in silence, with no ICMP error sent back.
  EXPECT_THAT(board.wire.TakePackets(), IsEmpty());
}

// The 28 bytes of IP and UDP header count towards the limit. Sixteen datagrams of 1000 make 16000;
// another 384 would reach 16384 and is dropped, while 383 stops at 16383 and is kept.
TEST_F(Udp, AQueueIsLimitedInBytes) {
  for (int i = 0; i < 16; ++i) Deliver(datagram(CARD, PORT, noise(1000 - 28)));
  Deliver(datagram(CARD, PORT, noise(384 - 28)));
  EXPECT_EQ(endpoint.queue.size(), 16);
  Deliver(datagram(CARD, PORT, noise(383 - 28)));
  EXPECT_EQ(endpoint.queue.size(), 17);

  // Closing must give back the queued buffers, and opening again must leave no count in the event
  // from the datagrams that were never read.
  board.Run([this] {
    udp_close(&endpoint), udp_socket(&endpoint);
    EXPECT_FALSE(sema_try_procure(udp_event(&endpoint)));
  });
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
}

TEST_F(Udp, AnEndpointThatNobodyReadsDoesNotStopReception) {
  udp_endpoint other;
  board.Run([&] { udp_socket(&other), udp_bind(&other, {.port = PORT + 1}); });
  // With headers these make only 5800 bytes, which is under the queue's byte limit, so what is
  // tried here is the shared buffer pool.
  for (int i = 0; i < 200; ++i) Deliver(datagram(CARD, PORT, "x"));
  EXPECT_GE(m_available(), 32u);
  Deliver(datagram(CARD, PORT + 1, "x"));
  EXPECT_EQ(other.queue.size(), 1);
  EXPECT_TRUE(board.AnswersPing());
}

TEST_F(Udp, AMemberHearsItsGroupAndReportsIt) {
  DeliverToGroup(datagram(GROUP, PORT, "before"));
  SetMembership(NET_IP_ADD_MEMBERSHIP);
  DeliverToGroup(datagram(GROUP, PORT, "member"));
  EXPECT_THAT(IgmpSentWithin(25s), ElementsAre(REPORT, REPORT));

  HearIgmp(QUERY, 10, GROUP + 1);
  EXPECT_THAT(IgmpSentWithin(2s), IsEmpty());
  // The general query allows 25.5 seconds and the one for the group only 1 second. The shorter
  // delay must win, and the two queries together get a single report.
  HearIgmp(QUERY, 255, ADDRESS_ANY);
  HearIgmp(QUERY, 10, GROUP);
  EXPECT_THAT(IgmpSentWithin(1200ms), ElementsAre(REPORT));

  SetMembership(NET_IP_DROP_MEMBERSHIP);
  DeliverToGroup(datagram(GROUP, PORT, "after"));
  // The window is longer than the 25.5 seconds of the general query, so a leftover answer to it
  // would show up here. The one datagram in the queue is "member"; those before joining and after
  // leaving were not taken.
  EXPECT_THAT(IgmpSentWithin(30s), ElementsAre(LEAVE));
  EXPECT_EQ(endpoint.queue.size(), 1);
}

TEST_F(Udp, AnotherMembersReportSilencesOursAndOurLeave) {
  SetMembership(NET_IP_ADD_MEMBERSHIP);
  // The first report is already due from joining; hearing another member's cancels the repeat.
  // Closing then leaves the group without a message, because the last report was not ours.
  HearIgmp(REPORT, 0, GROUP);
  EXPECT_THAT(IgmpSentWithin(11s), ElementsAre(REPORT));
  board.Run([this] { udp_close(&endpoint); });
  EXPECT_THAT(IgmpSentWithin(1s), IsEmpty());
}

TEST_F(Udp, RefusesOptionsThatItDoesNotKnow) {
  board.Run([this] {
    const MembershipRequest request{GROUP, CARD};
    // The first two cases have an unknown level and an unknown option. The third has a known pair,
    // but 4 bytes are too short for the 8-byte request.
    for (const auto& [level, option, length, expected] :
         {std::tuple(1, 2, 8u, NET_ENOPROTOOPT), {0, 4, 8u, NET_ENOPROTOOPT}, {0, 2, 4u, NET_EINVAL}}) {
      NetError error = NET_OK;
      EXPECT_EQ(udp_setsockopt(&endpoint, level, option, &request, length, &error), -1);
      EXPECT_EQ(error, expected);
    }
  });
}

Bytes sntp_reply(u32 seconds, u32 fraction) {
  Bytes reply(40);
  sim::append_be(reply, 4, seconds);
  sim::append_be(reply, 4, fraction);
  return reply;
}

TEST(Sntp, TakesOnlyAWholeAnswerFromTheServerThatWasAsked) {
  for (const bool answers : {true, false}) {
    NetBoard board;
    sim::Host& server = board.host();
    sim::Host& stranger = board.host(9);
    server.OnUdp(SNTP_PORT, [&](const sim::Datagram& request) {
      // The request has the layout of a reply, with the time in its last eight bytes, counted from
      // 1900: 2,208,988,800 seconds before the Unix epoch. Of the fraction only the top byte is
      // compared, since 0.2501 of 256 is 64, or 0x40.
      Bytes expected = sntp_reply(1'000'000'000u + 2'208'988'800u, 0);
      expected[0] = 0x1B;
      ASSERT_EQ(request.payload.size(), 48u);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 4, request.payload.begin()));
      EXPECT_EQ(request.payload[44], 0x40);

      // Each of these four must be ignored: the wrong host, the wrong port, one byte too few, and
      // a time of zero.
      const Bytes wrong = sntp_reply(0xE0000000, 1);
      stranger.SendUdp(SNTP_PORT, request.from, wrong);
      server.SendUdp(SNTP_PORT + 1, request.from, wrong);
      server.SendUdp(SNTP_PORT, request.from, std::span(wrong).first(47));
      server.SendUdp(SNTP_PORT, request.from, sntp_reply(0, 0));
      if (answers)
        board.engine().After(900ms, [&, to = request.from] {
          // 0xE56A3A00 is 3,848,944,128; less 2,208,988,800 it gives 1,639,955,328. The fraction
          // is one half, or 500,000 microseconds. The address is captured by value because this
          // runs after the handler has returned.
          server.SendUdp(SNTP_PORT, to, sntp_reply(0xE56A3A00, 0x80000000));
        });
    });
    board.Run([&] {
      timeval now{1'000'000'000, 250'100};
      settimeofday(&now);
      const u32 asked = tb_now_ms32();
      EXPECT_EQ(sntp_get_time(&now, {HOST, SNTP_PORT}), answers ? 0 : -1);
      // The ignored replies neither end the wait nor extend it: it runs to the good answer at 900
      // ms or to the time-out at 1000 ms. After a time-out the caller's time is unchanged.
      EXPECT_NEAR(tb_now_ms32() - asked, answers ? 900 : 1000, 5);
      EXPECT_EQ(std::pair(now.tv_sec, now.tv_usec),
                answers ? std::pair(1639955328u, 500'000u) : std::pair(1'000'000'000u, 250'100u));
    });
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }
}

}  // namespace
}  // namespace zmx::test
