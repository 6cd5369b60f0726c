// IP, ping and routes.
#include "net/netcfg.h"
#include "net/routes.h"
#include "net/udp.h"
#include "sim/frame/flash_contents.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr u16 PORT = 5000;
constexpr in_addr FAR_AWAY = make_address(172, 20, 1, 1);
constexpr in_addr GATEWAY_ON_A = sim::address_on(sim::BACKPLANE_A, 50);

std::string dotted(in_addr address) { return std::string(dotted_quad(address).view()); }

void disable_second_network() { netcfg_set_ip("0.0.0.0", 1), netcfg_set_netmask("0.0.0.0", 1); }

class Ip : public testing::Test {
 protected:
  // Not done by the constructor, so that each test can choose the settings. The endpoint is
  // declared before the board and so outlives the stack that refers to it.
  void Start(const Board::Job& adjust = {}, const test::Setup& setup = one_controller()) {
    board.emplace(adjust, setup);
    board->Run([this] { udp_socket(&endpoint), udp_bind(&endpoint, {.port = PORT}); });
  }

  std::vector<IpPacket> AnswersTo(const Bytes& packet) {
    board->wire.SendBytes(packet);
    board->Settle();
    return board->wire.TakePackets();
  }

  std::vector<std::string> Datagrams() {
    std::vector<std::string> texts;
    board->Settle();
    board->Run([&] {
      Bytes buffer(0x10000);
      // The semaphore counts the waiting datagrams, one for each successful try, so the loop ends
      // without blocking when the queue is empty.
      while (sema_try_procure(udp_event(&endpoint)))
        texts.emplace_back(buffer.begin(), buffer.begin() + udp_recvfrom_nowait(&endpoint, buffer, nullptr));
    });
    return texts;
  }

  int SendTo(in_addr address) {
    int result = 0;
    board->Run([&] { result = udp_sendto(&endpoint, bytes_of("x"), {address, PORT}); });
    board->Settle();
    return result;
  }

  udp_endpoint endpoint;
  std::optional<NetBoard> board;
};

TEST_F(Ip, EchoesAPingAsItCame) {
  Start();
  // 1472 bytes are the most that fit in one frame: 1500 less 20 for IP and 8 for ICMP.
  for (const size_t size : {0, 1, 56, 1472}) {
    IpPacket request = echo_request(WIRE, CARD, size);
    request.ttl = 9;
    const std::vector<IpPacket> replies = AnswersTo(request.Encode());
    ASSERT_THAT(replies, SizeIs(1)) << size;
    EXPECT_EQ(std::tuple(replies[0].source, replies[0].destination, replies[0].ttl),
              std::tuple(CARD, WIRE, 9));
    EXPECT_EQ(replies[0].payload[0], 0);
    // Summed together with its own checksum, an intact message gives zero. The comparison after it
    // starts at byte 4 because type and checksum differ in a reply.
    EXPECT_EQ(sim::internet_checksum(replies[0].payload), 0);
    EXPECT_TRUE(
        std::ranges::equal(std::span(replies[0].payload).subspan(4), std::span(request.payload).subspan(4)));
  }

  Bytes with_options = echo_request(WIRE, CARD, 10).Encode();
  // Eight no-operation options go behind the plain header. The length nibble counts words and
  // grows from 5 to 7, the total length by 8 bytes. The reply must still carry 8 + 10 = 18 bytes,
  // so the options were not taken for data.
  with_options.insert(with_options.begin() + 20, 8, 1);
  with_options[0] += 2;
  with_options[3] += 8;
  mend_header_checksum(with_options);
  EXPECT_THAT(AnswersTo(with_options), ElementsAre(testing::Field(&IpPacket::payload, SizeIs(18))));
}

TEST_F(Ip, TakesItsOwnAndBroadcastAddressesAndAnswersFromItsOwn) {
  Start();
  // Broadcast of the subnet, its network address, broadcast of the whole class A network and the
  // limited broadcast. The reply may not use any of these as its source.
  for (const in_addr to :
       {CARD | 0xFF, CARD & sim::NETMASK, make_address(10, 255, 255, 255), ADDRESS_BROADCAST})
    EXPECT_THAT(AnswersTo(echo_request(WIRE, to, 8).Encode()),
                ElementsAre(testing::Field(&IpPacket::source, CARD)));
  // A neighbour, a distant host, a multicast group and another loopback address are not the
  // card's.
  for (const in_addr to : {CARD + 1, FAR_AWAY, make_address(224, 0, 0, 1), make_address(127, 0, 0, 2)})
    EXPECT_THAT(AnswersTo(echo_request(WIRE, to, 8).Encode()), IsEmpty()) << to;
}

// An answer to any of them would reach every host of the network.
TEST_F(Ip, IgnoresEveryPacketFromAnAddressThatManyShare) {
  Start();
  const auto from = [](in_addr source) {
    const std::string text = "from " + dotted(source);
    return sim::Datagram{{source, 999}, {CARD, PORT}, {text.begin(), text.end()}}.Encode();
  };
  for (const in_addr source :
       {CARD | 0xFF, CARD & sim::NETMASK, make_address(10, 255, 255, 255), make_address(10, 0, 0, 0),
        sim::controller_address(Slot::TOP, sim::BACKPLANE_A) | 0xFF, ADDRESS_BROADCAST,
        make_address(224, 0, 0, 1), make_address(239, 255, 255, 250)}) {
    SCOPED_TRACE(dotted(source));
    EXPECT_THAT(AnswersTo(echo_request(source, CARD, 8).Encode()), IsEmpty());
    board->wire.Send(from(source));
    // A fragment from such a source must be dropped as well, not kept for reassembly; the buffer
    // count would show it.
    board->wire.Send(fragment_of(from(source), 0, 8));
    EXPECT_THAT(Datagrams(), IsEmpty());
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }

  // One that does not yet know its address may still be heard.
  board->wire.Send(from(ADDRESS_ANY));
  board->wire.Send(from(WIRE));
  EXPECT_THAT(Datagrams(), ElementsAre("from 0.0.0.0", "from " + dotted(WIRE)));
  EXPECT_THAT(AnswersTo(echo_request(WIRE, CARD, 8).Encode()), SizeIs(1));
}

TEST_F(Ip, WithADisabledNetworkTakesEverythingButNeverHearsItselfAtAddressZero) {
  Start(disable_second_network);
  EXPECT_THAT(AnswersTo(echo_request(WIRE, FAR_AWAY, 8).Encode()), SizeIs(1));
  EXPECT_EQ(SendTo(ADDRESS_ANY), -1);
  EXPECT_THAT(Datagrams(), IsEmpty());
  // Both sends succeed, but just the one to the card's own address is delivered back.
  EXPECT_EQ(SendTo(CARD), 1);
  EXPECT_EQ(SendTo(CARD | 0xFF), 1);
  EXPECT_THAT(Datagrams(), SizeIs(1));  // Its own broadcast does not come back.
}

TEST_F(Ip, DropsMalformedPackets) {
  Start();
  // The undamaged packet has 20 + 8 + 8 = 36 bytes. The cases include a wrong version, headers of
  // 16 and 60 bytes, totals of 19, less than a header, and of 47, one more than a padded short
  // frame holds, and messages of 4 or 7 bytes where the protocol's header needs 8. Offset 0x1FFD
  // is 65512 bytes, which with 16 of payload and the header exceeds 65535.
  const struct {
    void (*damage)(Bytes&);
    const char* line;
  } cases[] = {
      {[](Bytes& p) { p[0] = 0x65; }, ""},
      {[](Bytes& p) { p[0] = 0x44; }, ""},
      {[](Bytes& p) { p[0] = 0x4F; }, "ip_input: too short, headers incomplete\n"},
      {[](Bytes& p) { p[3] = 19; }, ""},
      {[](Bytes& p) { p[3] = 47; }, ""},
      {[](Bytes& p) { p[3] = 24; }, "icmp_input: too short\n"},
      {[](Bytes& p) { p[30] ^= 1; }, "icmp_input: checksum error\n"},
      {[](Bytes& p) { p[3] = 27, p[9] = 2; }, ""},                               // IGMP
      {[](Bytes& p) { p[3] = 27, p[9] = 17, store_be16(&p[22], PORT); }, ""},    // UDP
      {[](Bytes& p) { p[9] = 17, store_be16(&p[22], PORT), p[12] = 127; }, ""},  // From 127.10.0.50.
      {[](Bytes& p) { p[3] = 20, store_be16(&p[6], 0x2000); }, ""},              // An empty fragment,
      {[](Bytes& p) { store_be16(&p[6], 0x1FFD); }, ""},                         // and one too far out.
  };
  for (const auto& [damage, line] : cases) {
    Bytes packet = echo_request(WIRE, CARD, 8).Encode();
    damage(packet);
    mend_header_checksum(packet);
    SCOPED_TRACE(testing::PrintToString(packet));
    board->console().Clear();
    EXPECT_THAT(AnswersTo(packet), IsEmpty());
    // An empty line means that the packet must be dropped without a word.
    EXPECT_EQ(board->console().text(), line);
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }

  Bytes packet = echo_request(WIRE, CARD, 8).Encode();
  // Changed after the checksum was made and not mended, so the sum is off by one.
  --packet[9];
  EXPECT_THAT(AnswersTo(packet), IsEmpty());
  EXPECT_EQ(board->console().text(), "ip_input: checksum failed: 0001\n");
}

TEST_F(Ip, ReassemblesFragmentsInAnyOrderAndOverlap) {
  Start();
  const std::string text = noise(3001);
  // With the UDP header there are 3009 bytes to cover. The second order repeats a piece; in the
  // third the pieces overlap, and the last one closes the gap from 8 to 800.
  const std::vector<std::pair<size_t, size_t>> orders[] = {
      {{0, 1480}, {1480, 1480}, {2960, 1480}},
      {{2960, 1480}, {1480, 1480}, {1480, 1480}, {0, 1480}},
      {{1000, 8}, {1200, 800}, {800, 1000}, {2400, 1480}, {1600, 1000}, {0, 8}, {0, 1480}},
  };
  for (const auto& order : orders) {
    for (const auto& [offset, length] : order) {
      // Checked before every piece, so nothing may be delivered until the last gap is closed.
      EXPECT_THAT(Datagrams(), IsEmpty());
      board->wire.Send(fragment_of(datagram(CARD, PORT, text), offset, length));
    }
    EXPECT_TRUE(Datagrams() == std::vector{text});
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }
}

TEST_F(Ip, DoesNotAnswerAFragmentedPingOrSegment) {
  Start();
  const TcpSegment syn{.from = {WIRE, 1}, .to = {CARD, 1}, .flags = TcpSegment::SYN, .payload = Bytes(40)};
  for (const IpPacket& whole : {echo_request(WIRE, CARD, 60), syn.Encode()}) {
    board->wire.Send(fragment_of(whole, 0, 40));
    // The two pieces make up the whole packet, so the silence is not for want of a part, and both
    // buffers must come back.
    EXPECT_THAT(AnswersTo(fragment_of(whole, 40, 40).Encode()), IsEmpty());
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }
}

TEST_F(Ip, IncompleteDatagramsHoldSixteenBuffersTheOldestGivingWayAndGoAfterTenSeconds) {
  Start();
  const std::string text = noise(100);
  IpPacket whole = datagram(CARD, PORT, text);
  for (whole.id = 0; whole.id < 100; ++whole.id) {
    // The first 8 bytes alone never complete a datagram. Of 100 identifiers the last 16, from 84
    // to 99, are still held.
    board->wire.Send(fragment_of(whole, 0, 8));
    board->RunFor(1ms);
  }
  board->RunFor(9s);
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS + 16);
  EXPECT_TRUE(board->AnswersPing());

  // The rest completes number 99. Number 0 was pushed out long before, so its rest begins a new
  // incomplete datagram, which must also be gone after ten seconds.
  for (const u16 id : {99, 0}) {
    whole.id = id;
    board->wire.Send(fragment_of(whole, 8, 200));
  }
  EXPECT_TRUE(Datagrams() == std::vector{text});
  board->RunFor(10500ms);
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
}

TEST_F(Ip, UsesTheFirstStoredRouteThatMatchesAndThenTheGateway) {
  test::Setup setup = one_controller();
  setup.prepare = [](Slot, sim::Memories& memories) {
    const std::vector<u32> entries[] = {
        {FAR_AWAY, 0xFFFFFFFF, make_address(9, 9, 9, 9)},  // Its gateway is out of reach.
        {FAR_AWAY, 0xFFFFFFFF},
        {make_address(172, 20, 0, 0), 0, WIRE},
        {FAR_AWAY, 0xFFFFFFFF, GATEWAY_ON_A},
    };
    u16 id = 6300;
    for (const std::vector<u32>& words : entries) {
      Bytes record;
      for (const u32 word : words) sim::append_be(record, 4, word);
      sim::write_setting(memories.flash, id++, record);
    }
  };
  Start([] { disable_second_network(), netcfg_set_gateway("10.10.2.50"); }, setup);
  for (const char* line :
       {"Error: can not add route entry #0\n   dst(172.20.1.1),mask(255.255.255.255),gw(9.9.9.9)\n",
        "Error: failed to restore route entry #1(nv returns wrong length 8)\n",
        "Retrieved route(#2): dst(172.20.0.0),mask(0.0.0.0),gw(10.10.0.50)\n",
        " route-add: set default gateway(10.10.2.50), interface[2]\n"})
    EXPECT_TRUE(board->console().Contains(line)) << line;

  Wire on_a(*board, sim::BACKPLANE_A);
  SendTo(FAR_AWAY);
  SendTo(make_address(172, 21, 0, 1));
  EXPECT_THAT(board->wire.TakePackets(), ElementsAre(testing::Field(&IpPacket::destination, FAR_AWAY)));
  EXPECT_THAT(
      on_a.TakePackets(),
      ElementsAre(testing::Field(&IpPacket::source, sim::controller_address(Slot::TOP, sim::BACKPLANE_A))));

  board->Run([] {
    // The two restored routes fill slots 0 and 1. Equal routes are not merged, so adding the same
    // one over and over fills the table.
    for (int slot = 2; slot < MAX_ROUTE_NUMBER; ++slot)
      EXPECT_EQ(Routemgr::Instance().Add({FAR_AWAY, 0, WIRE}), Routemgr::Result::DONE);
    EXPECT_EQ(Routemgr::Instance().Add({FAR_AWAY, 0, WIRE}), Routemgr::Result::TABLE_FULL);
  });
}

}  // namespace
}  // namespace zmx::test
