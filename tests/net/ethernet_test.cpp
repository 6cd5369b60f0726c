// The packet buffers, the driver and ARP.
#include "arch/cpu.h"
#include "kernel/timeout.h"
#include "net/interfaces.h"
#include "net/mfe/driver.h"
#include "net/netcfg.h"
#include "net/network.h"
#include "net/stack_lock.h"
#include "net/udp.h"
#include "sim/board/fast_ethernet.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr u16 ARP_REQUEST = 1;
constexpr u16 ARP_REPLY = 2;

// All texts go out from one endpoint in one job, and the run of 10 ms afterwards gives the frames
// time to reach the wire. What udp_sendto returns is not looked at, so a text that got no buffer
// shows up just by its absence at the receiver.
void send_texts(Board& board, in_addr to, const std::vector<std::string>& texts) {
  board.Run([&] {
    udp_endpoint endpoint;
    udp_socket(&endpoint);
    for (const std::string& text : texts) udp_sendto(&endpoint, bytes_of(text), {to, 9});
    udp_close(&endpoint);
  });
  board.RunFor(10ms);
}

// Empties the wire's store. TakePackets has already passed over ARP frames, so a test can count
// texts without minding requests, but an IP packet that is not a datagram makes value() throw.
std::vector<std::string> texts_heard(Wire& wire) {
  std::vector<std::string> texts;
  for (const IpPacket& packet : wire.TakePackets())
    texts.push_back(sim::text_of(sim::Datagram::Decode(packet).value().payload));
  return texts;
}

TEST(PacketBuffers, AreHandedOutInTurnUntilNoneIsLeft) {
  Board board;
  board.Run([] {
    // A pool of three makes the order of reuse visible.
    m_init(3, 0, 0);
    mbuf* first = m_get().Release();
    mbuf* second = m_get().Release();
    // Even the last byte of a buffer's area must lead back to the buffer that holds it.
    EXPECT_EQ(dtom(&second->area().back()), second);
    m_cat(*second, Packet(first));
    // Frees the whole chain, second and then first. The next three calls therefore give the third
    // buffer, which was never out, then second, then first: what is freed goes to the back of the
    // line. The link that m_cat made must be gone by then.
    m_freem(second);
    const Packet untouched = m_get(), a = m_get(), b = m_get();
    EXPECT_EQ(&*a, second);
    EXPECT_EQ(&*b, first);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_FALSE(m_get());
  });
}

TEST(EthernetDriver, StartsOnlyUnitsThatHaveAnAddress) {
  test::Setup setup = one_controller();
  // Unit 0 has no MAC0 and falls back on MAC, unit 1 has no address at all, and unit 2 has one
  // written with dashes, which does not parse.
  setup.prepare = [](Slot, sim::Memories& memories) {
    memories.UnsetVariable("MAC0");
    memories.SetVariable("MAC", "2:0:0:0:a:b");
    memories.UnsetVariable("MAC1");
    memories.SetVariable("MAC2", "02-00-00-00-00-01");
  };
  NetBoard board({}, setup);
  for (const char* line : {"MAC is 2.0.0.0.a.b\n", "MAC1 not set, not initializing unit 1\n",
                           "error parsing MAC2 address, not initializing unit 2\n"})
    EXPECT_TRUE(board.console().Contains(line)) << line;
  EXPECT_TRUE(board.AnswersPing());
  EXPECT_EQ(get_mac_address(1), MacAddress{});
  board.Run([] {
    // 77 is a marker: for a unit that was not started, get_address must leave the caller's
    // variable as it was.
    in_addr address = 77;
    get_address(&address, nullptr, 2);
    EXPECT_EQ(address, 77u);
  });
  EXPECT_TRUE(board.console().Contains("cannot get_address for unit 2, no such unit\n"));
}

TEST(EthernetDriver, EachUnitAnswersOnItsOwnNetwork) {
  NetBoard board;
  for (const sim::Network network : {sim::BACKPLANE_B, sim::BETWEEN_CONTROLLERS, sim::BACKPLANE_A}) {
    sim::Host& host = board.host(9, network);
    for (int round = 0; round < 10; ++round) {  // Twice and more around both rings.
      // Bursts of 15 with a pause after each, 150 pings for each network. With 64 buffers in a
      // unit's ring that is more than two full turns (128), so the wrap at the end of the ring is
      // passed twice.
      for (int i = 0; i < 15; ++i) host.Ping(sim::controller_address(Slot::TOP, network), sim::bytes_of("x"));
      board.Settle();
    }
    EXPECT_THAT(host.echo_replies(), SizeIs(150)) << network;
  }
  in_addr address = 0;
  get_address(&address, nullptr, DEFAULT_UNIT);
  EXPECT_EQ(address, sim::controller_address(Slot::TOP, sim::BACKPLANE_A));
}

TEST(EthernetDriver, DropsDamagedFramesAndKeepsTheirBuffers) {
  NetBoard board;
  ASSERT_TRUE(board.AnswersPing());
  for (const u16 error : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}) {
    // Each pass damages one frame with a different single error bit. The ping that it carries is
    // lost, but if its buffer did not return to the ring, the count at the end would differ from 3
    // * 64.
    board.top().ethernet(0).DamageNextFrame(error);
    EXPECT_FALSE(board.AnswersPing()) << error;
  }
  EXPECT_TRUE(board.AnswersPing());
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
}

TEST(EthernetDriver, QueuesBehindAFullRingWhileTheTransmitterStalls) {
  test::Setup setup = one_controller();
  setup.prepare = [](Slot, sim::Memories& memories) { memories.UnsetVariable("MAC1"); };  // Frees 64 buffers.
  NetBoard board({}, setup);
  std::vector<std::string> texts(140);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::to_string(i);
  board.top().ethernet(0).StallTransmitter(true);
  // A broadcast needs no ARP answer, so the datagrams go straight to the stalled transmitter and
  // pile up there until the pool is empty.
  send_texts(board, CARD | 0xFF, texts);
  EXPECT_EQ(m_available(), 0u);
  EXPECT_FALSE(board.AnswersPing());

  board.top().ethernet(0).StallTransmitter(false);
  board.RunFor(1s);
  std::vector<std::string> heard;
  for (const sim::Datagram& datagram : board.host().Inbox(9)) heard.push_back(sim::text_of(datagram.payload));
  // Texts 0 to 127 had been accepted and must arrive complete and in order. The last 12 of the 140
  // found no buffer and are not sent later.
  texts.resize(128);
  EXPECT_EQ(heard, texts);
  EXPECT_TRUE(board.AnswersPing());
}

// The unit's interrupt is the least urgent of all, so while a more urgent thread sends it cannot give back
// what was sent; the sender must, or the pool runs dry after a ring's worth.
TEST(EthernetDriver, GivesBackWhatWasSentToAThreadAboveItsInterrupt) {
  constexpr int URGENT = 10;
  constexpr int DATAGRAMS = 400;
  NetBoard board;
  ASSERT_TRUE(board.AnswersPing());
  int sent = 0;
  board.Run(
      [&] {
        udp_endpoint endpoint;
        udp_socket(&endpoint);
        for (int i = 0; i < DATAGRAMS; ++i) {
          if (udp_sendto(&endpoint, bytes_of(std::to_string(i)), {CARD | 0xFF, 9}) > 0) ++sent;
          // Spinning keeps the processor, where a sleep would let the less urgent interrupt thread
          // run and give the buffers back itself, and the test would no longer show what the
          // sender does.
          cpu::spin(200 * cpu::SPIN_TURNS_PER_US);  // Longer than a frame takes on the wire.
        }
        udp_close(&endpoint);
      },
      60s, URGENT);
  board.RunFor(100ms);
  EXPECT_EQ(sent, DATAGRAMS);
  EXPECT_THAT(board.host().Inbox(9), SizeIs(DATAGRAMS));
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
}

TEST(EthernetDriver, KeepsThirtyThreeFramesForABusyStack) {
  NetBoard board;
  ASSERT_TRUE(board.AnswersPing());
  board.Run([&] {
    // While this job holds the lock the stack cannot take in what the driver receives, so the
    // frames must wait. The sleep keeps the lock held until all 40 have arrived.
    const StackLock hold;
    for (int i = 0; i < 40; ++i) board.host().Ping(CARD, {});
    sleep_ms(5);
    EXPECT_TRUE(Ifmgr::Instance().Get_if_softc(0)->flow_controlled);
  });
  board.Settle();
  // One reply is left from AnswersPing above, which clears the list before it pings. Of the 40
  // pings sent under the lock 33 were kept and 7 dropped.
  EXPECT_THAT(board.host().echo_replies(), SizeIs(1 + 33));
  EXPECT_FALSE(Ifmgr::Instance().Get_if_softc(0)->flow_controlled);
}

TEST(EthernetDriver, AnnouncesItsAddressWhenAWatchedLinkComesUp) {
  struct Phy final : MIIMBus {
    void Submit(MiiRequest& request) override {
      // The upper byte of the address is the 5 handed to mfe_init_clock below. Any other address
      // reads as -1, and the request is completed before Submit returns, so a status set by the
      // test is seen within the same timer call.
      request.value = request.address == 0x0501 ? status : -1;
      request.completion(request);
    }
    int status = 0;
  } phy;
  Board board;
  Wire wire(board, sim::BACKPLANE_B);
  board.Run([&] {
    // The stack is brought up by hand on a plain Board. Of the 80 buffers here the first unit's
    // ring takes 64, and the 16 left are too few for the second, which is why its start returns
    // null further down.
    net_init(1, 80, 0, 0);
    ether_softc* unit = mfe_init_clock(0, MFE_USUAL_SOURCE, 15, &phy, 5);
    ether_set_address(*unit, CARD, sim::NETMASK);
    // Five turns of the timer must print one line for up and one for down: neither the repeated 4
    // nor the -1 may put another line between them.
    for (const int status : {0, 4, 4, -1, 0}) {
      phy.status = status;
      ether_driver_slowtimo(*unit);
    }
    EXPECT_EQ(mfe_init_clock(1, MFE_USUAL_SOURCE, 15, nullptr, 0), nullptr);
  });
  EXPECT_TRUE(board.console().Contains("mfe0 link up\nmfe0 link down\n"));
  EXPECT_TRUE(board.console().Contains("not enough mbufs available for RX BDs!!!"));
  EXPECT_THAT(wire.TakeFrames(), SizeIs(2));
}

TEST(Arp, HoldsTheNewestPacketUntilTheHostIsHeard) {
  for (const u16 operation : {ARP_REPLY, ARP_REQUEST}) {
    NetBoard board;
    // With the wire silent, requests stay unanswered and are recorded, and the test chooses when
    // the answer comes.
    board.wire.answers_arp = false;
    send_texts(board, WIRE, {"older", "newer"});
    EXPECT_THAT(board.wire.TakeFrames(), ElementsAre(SizeIs(60)));  // One request.
    // A request addressed to the card teaches it the sender's address just as a reply does. Either
    // one releases the held packet. "older" was dropped when "newer" took its place, and the
    // buffer count shows that it was freed.
    board.wire.SendArp(operation, WIRE, CARD);
    board.Settle();
    EXPECT_THAT(texts_heard(board.wire), ElementsAre("newer")) << operation;
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }
}

// However busy the stack, a packet waits for its host's answer; but only sixteen wait at once, and the one
// that has waited longest gives way to another.
TEST(Arp, HoldsSixteenPacketsAtOnceAndTheOldestGivesWay) {
  constexpr int HELD_AT_MOST = 16;
  constexpr int FREE_WHILE_BUSY = 20;
  NetBoard board;
  board.wire.answers_arp = false;
  PacketQueue hoard;
  board.Run([&] {
    // Takes buffers until 20 are free, so that the held packets are kept even when the pool is
    // nearly dry.
    const StackLock hold;
    while (m_available() > FREE_WHILE_BUSY) hoard.Push(m_get());
  });
  const auto host = [](int n) { return sim::address_on(sim::BACKPLANE_B, static_cast<u8>(100 + n)); };
  // Seventeen hosts, one more than can be waited for, so the packet for host 0 is pushed out by
  // the one for host 16.
  for (int n = 0; n <= HELD_AT_MOST; ++n) send_texts(board, host(n), {"for host " + std::to_string(n)});
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS + hoard.size() + HELD_AT_MOST);
  board.Run([&] {
    const StackLock hold;
    hoard.Clear();
  });
  // Throws away the ARP requests heard so far.
  board.wire.TakeFrames();

  // Host 0 answers too, but its packet is gone. Hosts 1 and 16 release theirs, which leaves 16 - 2
  // = 14 held.
  for (const int n : {0, 1, HELD_AT_MOST}) board.wire.SendArp(ARP_REPLY, host(n), CARD);
  board.Settle();
  EXPECT_THAT(texts_heard(board.wire), ElementsAre("for host 1", "for host 16"));
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS + HELD_AT_MOST - 2);
}

TEST(Arp, ForgetsARequestAfterASecondAndAHostAfterAQuarterOfAnHour) {
  NetBoard board;
  board.wire.answers_arp = false;
  send_texts(board, WIRE, {"lost"});
  board.RunFor(1100ms);
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  board.wire.SendArp(ARP_REPLY, WIRE, CARD);
  // 890 s is still within the quarter of an hour, so "known" goes out at once. 15 s later the
  // entry is 905 s old and has lapsed although it was used in between: use does not prolong it.
  // "forgotten" then waits for an answer that never comes.
  board.RunFor(890s);
  send_texts(board, WIRE, {"known"});
  board.RunFor(15s);
  send_texts(board, WIRE, {"forgotten"});
  EXPECT_THAT(texts_heard(board.wire), ElementsAre("known"));
}

TEST(Arp, LearnsOnlyFromThoseWhoAddressIt) {
  NetBoard board;
  board.wire.answers_arp = false;
  // The request is broadcast and so reaches the card, but it asks for HOST. The card must neither
  // reply nor note the sender, and "held" accordingly stays held.
  board.wire.SendArp(ARP_REQUEST, WIRE, HOST);
  board.Settle();
  EXPECT_THAT(board.wire.TakeFrames(), IsEmpty());
  send_texts(board, WIRE, {"held"});
  EXPECT_THAT(texts_heard(board.wire), IsEmpty());
}

TEST(Arp, MakesRoomInAFullTable) {
  NetBoard board([] { netcfg_set_netmask("255.255.0.0", 0); });  // Room for more hosts than entries.
  board.wire.answers_arp = false;
  send_texts(board, WIRE, {"held"});
  board.wire.SendArp(ARP_REQUEST, WIRE, CARD);
  for (in_addr stranger = 1; stranger <= 600; ++stranger) {
    board.wire.SendArp(ARP_REQUEST, make_address(10, 10, 16, 0) + stranger, CARD);
    board.RunFor(1ms);
  }
  // 600 replies to the strangers and three frames for WIRE: the request for its address, the
  // released datagram and the reply to its own request.
  EXPECT_THAT(board.wire.TakeFrames(), SizeIs(603));
  EXPECT_TRUE(board.AnswersPing());
}

// A host on the rear uplink that names itself by the partner's address, on the network between the
// controllers, would otherwise draw the partner's traffic to a MAC that nobody has.
TEST(Arp, LearnsAHostOnlyOnItsOwnNetwork) {
  constexpr sim::MacAddress NOBODY = {0x02, 0x66, 0, 0, 0, 9};
  constexpr sim::MacAddress MOVED = {0x02, 0x77, 0, 0, 0, 2};
  NetBoard board;
  Wire partner(board, sim::BETWEEN_CONTROLLERS);
  const in_addr PARTNER = sim::address_on(sim::BETWEEN_CONTROLLERS, 50);
  // Returns the destination MAC, the first six bytes, of each IP frame that the partner's network
  // carried after the send. ARP frames are left out, so an empty result would mean that the card
  // had to ask first.
  const auto sent_to = [&](const char* text) {
    send_texts(board, PARTNER, {text});
    std::vector<sim::MacAddress> macs;
    for (const Bytes& frame : partner.TakeFrames())
      if (IpPacket::InFrame(frame)) std::copy_n(frame.begin(), 6, macs.emplace_back().begin());
    return macs;
  };
  ASSERT_THAT(sent_to("known"), ElementsAre(Wire::MAC));

  for (const u16 operation : {ARP_REQUEST, ARP_REPLY})
    for (const in_addr target : {CARD, sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), HOST})
      board.wire.SendArp(operation, PARTNER, target, NOBODY);
  board.Settle();
  EXPECT_THAT(sent_to("still known"), ElementsAre(Wire::MAC));
  EXPECT_THAT(partner.TakeFrames(), IsEmpty());  // Nor was it asked again.

  // The host itself, heard where it is.
  partner.SendArp(ARP_REQUEST, PARTNER, HOST, MOVED);
  // The request was aimed at HOST, not at the card. A host already in the table is still updated
  // by what it broadcasts on its own network, unlike an unknown one, which is not added.
  board.Settle();
  EXPECT_THAT(sent_to("moved"), ElementsAre(MOVED));
}

}  // namespace
}  // namespace zmx::test
