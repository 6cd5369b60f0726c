// TCP segment by segment, against a peer that the test plays itself.
#include <set>

#include "kernel/time_base.h"
#include "net/mbuf.h"
#include "net/tcp/connection.h"
#include "net/tcp/sequence_key.h"
#include "net/tcp/syn_cookie.h"
#include "net/tcp/timers.h"
#include "net/udp.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

using enum TcpSegment::Flags;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr u16 PORT = 7;

// Segments are written with numbers that count from each side's SYN, as "FLAGS sequence+length ack".
class Tcp : public testing::Test {
 protected:
  Lines Hear(sim::Time wait = 5ms) {
    board.RunFor(wait);
    Lines lines;
    for (const TcpSegment& segment : board.wire.TakeSegments()) {
      if ((segment.flags & SYN) != 0) card_iss = segment.sequence;
      std::string line;
      for (const auto& [flag, letter] : {std::pair(SYN, 'S'), {FIN, 'F'}, {RST, 'R'}, {PSH, 'P'}, {ACK, 'A'}})
        if ((segment.flags & flag) != 0) line += letter;
      line += " " + std::to_string(segment.sequence - card_iss);
      if (!segment.payload.empty()) line += "+" + std::to_string(segment.payload.size());
      if ((segment.flags & ACK) != 0) line += " " + std::to_string(segment.acknowledgement - own_iss);
      lines.push_back(line);
      last_heard = segment;
    }
    return lines;
  }

  Lines Say(int flags, int sequence, int ack, std::string_view text = {}, const Bytes& options = {}) {
    board.wire.Send(TcpSegment{
        {WIRE, peer_port},
        {CARD, card_port},
        own_iss + sequence,
        card_iss + ack,
        static_cast<u8>(flags),
        window,
        options,
        {text.begin(),
         text.end()}}.Encode());
    return Hear();
  }

  void Open(const Bytes& options = {2, 4, 0, 100}) {
    ASSERT_THAT(Say(SYN, 0, 0, {}, options), ElementsAre("SA 0 1"));
    ASSERT_THAT(Say(ACK, 1, 1), IsEmpty());
    board.Run([this] { fd = accept(listener, nullptr); }, 1s);
  }

  Lines Write(size_t size) {
    board.Run([&] { send(fd, bytes_of(noise(size))); });
    return Hear();
  }

  Lines Close() {
    board.Run([this] { socket_close(fd); });
    return Hear();
  }

  // Hours pass much faster this way than by the clock.
  Lines SkipSeconds(int seconds) {
    board.Run([&] {
      for (int tick = 0; tick < 2 * seconds; ++tick) tcp_slowtimo();
    });
    return Hear();
  }

  std::string Read() {
    Bytes buffer(20'000);
    NetError error = NET_OK;
    board.Run([&] { buffer.resize(std::max(0, recv(fd, buffer, &error))); }, 1s);
    return error == NET_OK ? sim::text_of(buffer) : net_strerror(error);
  }

  // That of the connection with the test's peer, if there is one.
  std::optional<TcpState> State() const {
    for (const inpcb& pcb : in_pcbs())
      if (pcb.foreign == sockaddr{WIRE, 999}) return pcb.tp->t_state;
    return std::nullopt;
  }

  void ResetPeer() {
    for (const inpcb& pcb : in_pcbs()) {
      if (pcb.foreign != sockaddr{WIRE, 999}) continue;
      if (pcb.tp->t_state == TcpState::SYN_SENT) {
        Say(RST | ACK, 0, 1);
      } else {
        Say(RST, static_cast<int>(pcb.tp->rcv_nxt.value - own_iss), 0);
      }
      return;
    }
  }

  NetBoard board;
  int listener = board.Listen(PORT);
  int fd = -1;
  u16 card_port = PORT;
  u16 peer_port = 999;
  u32 own_iss = 0xFFFFFFFB;  // Every test crosses the wrap.
  u32 card_iss = 0;
  u16 window = 8000;
  TcpSegment last_heard;
};

TEST_F(Tcp, RefusesStrangersButNeverAResetABroadcastOrItself) {
  EXPECT_THAT(Say(ACK, 1, 55), ElementsAre("R 55"));
  EXPECT_THAT(Say(FIN, 1, 0), IsEmpty());
  card_port = PORT + 1;
  EXPECT_THAT(Say(SYN, 0, 0, "abc"), ElementsAre("RA 0 4"));
  EXPECT_THAT(Say(RST, 0, 0), IsEmpty());

  for (const auto& [from, to] : {std::pair<sim::Endpoint, sim::Endpoint>{{WIRE, 1}, {CARD | 0xFF, PORT}},
                                 {{WIRE, 1}, {ADDRESS_BROADCAST, PORT + 1}},
                                 {{CARD, PORT}, {CARD, PORT}},
                                 {{ADDRESS_LOOPBACK, 1}, {ADDRESS_LOOPBACK, PORT}},
                                 {{WIRE, 0}, {CARD, PORT}},
                                 {{CARD | 0xFF, 1}, {CARD, PORT}}})
    board.wire.Send(TcpSegment{.from = from, .to = to, .flags = SYN}.Encode());
  IpPacket damaged = TcpSegment{.from = {WIRE, 1}, .to = {CARD, PORT}, .flags = SYN}.Encode();
  damaged.payload[4] ^= 1;
  board.wire.Send(damaged);
  EXPECT_THAT(Hear(), IsEmpty());
  EXPECT_EQ(sockets_in_use(), 1);
}

TEST_F(Tcp, TheHandshakeSurvivesRepeatsAndWrongAcknowledgements) {
  EXPECT_THAT(Say(SYN | FIN, 0, 0, "early"), ElementsAre("SA 0 1"));
  EXPECT_EQ(last_heard.options, (Bytes{2, 4, 0x05, 0xB4}));
  EXPECT_EQ(last_heard.window, 16383);
  EXPECT_THAT(Say(SYN, 0, 0), ElementsAre("SA 0 1"));
  EXPECT_THAT(Say(ACK, 1, 0), ElementsAre("R 0"));
  EXPECT_THAT(Say(ACK, 1, 2), ElementsAre("R 2"));
  EXPECT_THAT(Say(ACK, 7, 1), ElementsAre("A 1 7"));
  board.Run([this] { EXPECT_EQ(NetBoard::ReadToEnd(accept(listener, nullptr)), "early"); }, 1s);
}

TEST_F(Tcp, BothEndsMayOpenAtOnce) {
  const auto connected = board.Spawn([] { EXPECT_EQ(connect(socket(), {WIRE, 999}), 0); });
  EXPECT_THAT(Hear(), ElementsAre("S 0"));
  card_port = last_heard.from.port;
  EXPECT_THAT(Say(SYN | ACK, 0, 9), ElementsAre("R 9"));
  EXPECT_THAT(Say(RST, 0, 0), IsEmpty());
  EXPECT_THAT(Say(SYN, 0, 0), ElementsAre("SA 0 1"));
  EXPECT_THAT(Say(SYN | ACK, 0, 1), ElementsAre("A 1 1"));
  EXPECT_TRUE(*connected);
}

TEST_F(Tcp, TheSegmentSizeFollowsThePeersOfferWithinLimits) {
  const std::pair<Bytes, size_t> cases[] = {{{}, 512}, {{2, 4, 0x23, 0}, 1460}, {{2, 4, 0, 0}, 32}};
  for (const auto& [options, expected] : cases) {
    Open(options);
    EXPECT_EQ(Write(1500).front(), "A 1+" + std::to_string(expected) + " 1");
    Say(RST, 1, 0);
  }
}

TEST_F(Tcp, SmallWritesWaitForAnAcknowledgementUnlessTheListenerSaidNoDelay) {
  Open();
  EXPECT_THAT(Write(10), ElementsAre("PA 1+10 1"));
  EXPECT_THAT(Write(10), IsEmpty());
  EXPECT_THAT(Write(5), IsEmpty());
  EXPECT_THAT(Say(ACK, 1, 11), ElementsAre("PA 11+15 1"));
  Say(RST, 1, 0);

  board.Run([this] { socket_enable(listener, NET_LEVEL_TCP, NET_TCP_NODELAY); });
  Open();
  Write(10);
  EXPECT_THAT(Write(10), ElementsAre("PA 11+10 1"));
}

TEST_F(Tcp, AcknowledgesLateInOrderAndAtOnceOutOfOrder) {
  Open();
  Lines delayed = Say(ACK, 1, 1, "ab");
  if (delayed.empty()) delayed = Hear(100ms);
  EXPECT_THAT(delayed, ElementsAre("A 1 3"));
  EXPECT_THAT(Say(ACK, 3, 1, "cd"), IsEmpty());  // The fast tick has just been.

  EXPECT_THAT(Say(ACK | FIN, 13, 1), ElementsAre("A 1 5"));
  EXPECT_THAT(Say(ACK, 9, 1, "ijkl"), ElementsAre("A 1 5"));
  EXPECT_THAT(Say(ACK, 7, 1, "ghij"), ElementsAre("A 1 5"));
  EXPECT_THAT(Say(ACK, 1, 1, "ab"), ElementsAre("A 1 5"));
  EXPECT_THAT(Say(ACK, 20'000, 1, "beyond the window"), ElementsAre("A 1 5"));
  EXPECT_THAT(Say(ACK, 5, 99, "acknowledges what was never sent"), ElementsAre("A 1 5"));
  EXPECT_THAT(Say(ACK, 3, 1, "cdef"), ElementsAre("A 1 14"));
  EXPECT_EQ(Read(), "abcdefghijkl");
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
}

TEST_F(Tcp, SegmentsOutOfOrderLeaveRoomForDatagramsAndForTheMissingOne) {
  Open();
  for (int sequence = 2; sequence < 102; ++sequence) Say(ACK, sequence, 1, "x");

  // As many as the partner's answer with its route table, while their reader is busy.
  constexpr size_t BURST = 12;
  udp_endpoint endpoint;
  board.Run([&] {
    udp_socket(&endpoint);
    udp_bind(&endpoint, {.port = PORT});
  });
  const u32 before = m_in_use();
  for (size_t i = 0; i < BURST; ++i) board.wire.Send(datagram(CARD, PORT, "take"));
  board.Settle();
  EXPECT_EQ(m_in_use() - before, BURST);

  EXPECT_THAT(Say(ACK, 1, 1, "x"), ElementsAre("A 1 18"));
  board.Run([&] { udp_close(&endpoint); });
}

TEST_F(Tcp, TakesNoMoreThanItsWindowAndOpensItWhenRead) {
  Open({2, 4, 0x05, 0xB4});
  const std::string text = noise(12 * 1460);
  for (int sent = 0; sent < 12 * 1460; sent += 1460) Say(ACK, 1 + sent, 1, text.substr(sent, 1460));
  Hear(100ms);
  EXPECT_THAT(Say(ACK, 16384, 1, "?"), ElementsAre("A 1 16384"));
  EXPECT_EQ(last_heard.window, 0);
  EXPECT_TRUE(Read() == text.substr(0, 16383));
  EXPECT_THAT(Hear(), ElementsAre("A 1 16384"));
  EXPECT_EQ(last_heard.window, 16383);
}

TEST_F(Tcp, ThreeDuplicateAcknowledgementsRetransmitAtOnce) {
  Open();
  EXPECT_THAT(Write(600), SizeIs(6));
  Say(ACK, 1, 101);
  EXPECT_THAT(Say(ACK, 1, 101), IsEmpty());
  EXPECT_THAT(Say(ACK, 1, 101), IsEmpty());
  EXPECT_THAT(Say(ACK, 1, 101), ElementsAre("A 101+100 1"));
  EXPECT_THAT(Say(ACK, 1, 101), IsEmpty());
  Say(ACK, 1, 601);
  EXPECT_THAT(Hear(10s), IsEmpty());
}

TEST_F(Tcp, ATimeOutStartsSlowlyAgain) {
  Open();
  Write(600);
  EXPECT_THAT(Hear(1600ms), ElementsAre("A 1+100 1"));
  EXPECT_THAT(Say(ACK, 1, 101), ElementsAre("A 101+100 1", "A 201+100 1"));
  EXPECT_THAT(Say(ACK, 1, 501), ElementsAre("PA 501+100 1"));
}

TEST_F(Tcp, GivesUpAfterThirteenTransmissions) {
  Open();
  Write(10);
  std::vector<long> gaps;
  for (sim::Time last = board.now(); (last_heard.flags & RST) == 0 && board.now() < 700s;) {
    if (Hear(250ms).empty()) continue;
    gaps.push_back((board.now() - last + 500ms) / 1s);
    last = board.now();
  }
  // After the fourth the estimate of the round trip is given up, which breaks the doubling once.
  EXPECT_THAT(gaps, ElementsAre(testing::Le(2), 3, 6, 12, 24, 32, 64, 64, 64, 64, 64, 64, 64));
  EXPECT_EQ(board.console().Count("[net]: *** TCP RETX --> 10.10.0.50:999\n"), 12u);
  EXPECT_EQ(Read(), "timeout");
}

TEST_F(Tcp, ProbesAWindowThatClosedOnItsData) {
  Open();
  Write(200);
  window = 0;
  EXPECT_THAT(Say(ACK, 1, 101, "x"), testing::Each("A 201 2"));
  Hear(100ms);
  EXPECT_THAT(Hear(5s), ElementsAre("A 101+1 2"));
  EXPECT_THAT(SkipSeconds(200), testing::AllOf(SizeIs(testing::Ge(4)), testing::Each("A 101+1 2")));
  window = 8000;
  EXPECT_THAT(Say(ACK, 2, 102), ElementsAre("PA 102+99 2"));
}

TEST_F(Tcp, KeepsProbingAClosedWindowOnlyWhileThePeerAnswers) {
  Open();
  Write(200);
  window = 0;
  Say(ACK, 1, 101);
  for (int minute = 0; minute < 15; ++minute) {
    EXPECT_THAT(SkipSeconds(60), testing::Each("A 101+1 1"));
    Say(ACK, 1, 101);
  }
  Close();
  EXPECT_THAT(SkipSeconds(590), testing::Each("A 101+1 1"));
  EXPECT_THAT(SkipSeconds(70), testing::Contains("RA 201 1"));
  EXPECT_EQ(sockets_in_use(), 1);
}

TEST_F(Tcp, AFinThatFindsNoBufferIsSentLater) {
  Open();
  board.Run([this] {
    PacketQueue hoard;
    while (Packet m = m_get()) hoard.Push(std::move(m));
    socket_close(fd);
    hoard.Clear();
  });
  EXPECT_THAT(Hear(1600ms), ElementsAre("FA 1 1"));
}

// A stranger who knows both ends but not the numbers: whatever it lands in the window is answered, so that
// the true peer would learn where the connection stands, and changes nothing. Only the exact number resets.
TEST_F(Tcp, BlindSegmentsInsideTheWindowChangeNothing) {
  Open();
  Write(100);
  Say(ACK, 1, 101);
  const struct {
    const char* what;
    int flags;
    int sequence;
    int ack;
    std::string_view text;
  } blind[] = {
      {"a reset just past the next number", RST, 2, 0, {}},
      {"a reset well inside the window", RST | ACK, 5'001, 101, {}},
      {"a SYN inside the window", SYN, 11, 0, {}},
      {"a SYN at the next number", SYN | ACK, 1, 101, {}},
      {"text acknowledging far behind", ACK | PSH, 1, 101 - (1 << 30), ".SV77,11"},
      {"text acknowledging what was never sent", ACK | PSH, 1, 102, ".SV77,11"},
  };
  for (const auto& [what, flags, sequence, ack, text] : blind) {
    SCOPED_TRACE(what);
    EXPECT_THAT(Say(flags, sequence, ack, text), ElementsAre("A 101 1"));
    EXPECT_EQ(State(), TcpState::ESTABLISHED);
    board.Run([] { tcp_slowtimo(); });
  }
  EXPECT_THAT(Say(RST, 0, 0), IsEmpty());
  EXPECT_THAT(Say(RST, 17'000, 0), IsEmpty());
  Say(ACK | PSH, 1, 101, "still here");
  EXPECT_EQ(Read(), "still here");

  Say(RST, 11, 0);
  EXPECT_EQ(Read(), "connection reset");
}

// A flood of guesses makes each connection answer a few a tick, however many arrive: resets inside the
// window, and SYNs wherever they fall.
TEST_F(Tcp, AnswersToGuessesAreFewATick) {
  Open();
  Say(ACK | PSH, 1, 1, "some text");
  EXPECT_EQ(Read(), "some text");
  const struct {
    const char* what;
    u8 flags;
    int from;
  } guesses[] = {{"resets", RST, 12}, {"SYNs behind the window", SYN, -1000}, {"SYNs in it", SYN, 12}};
  for (const auto& [what, flags, from] : guesses) {
    SCOPED_TRACE(what);
    for (int tick = 0; tick < 3; ++tick) {
      for (int n = 0; n < 100; ++n)
        board.wire.Send(TcpSegment{.from = {WIRE, peer_port},
                                   .to = {CARD, card_port},
                                   .sequence = own_iss + from + n,
                                   .flags = flags}
                            .Encode());
      EXPECT_THAT(Hear(), SizeIs(TCP_CHALLENGES_PER_TICK));
      board.Run([] { tcp_slowtimo(); });
    }
    EXPECT_EQ(State(), TcpState::ESTABLISHED);
  }
}

TEST_F(Tcp, TimeWaitAnswersARepeatedFinAndYieldsToANewSyn) {
  Open();
  EXPECT_THAT(Close(), ElementsAre("FA 1 1"));
  EXPECT_THAT(Say(ACK | FIN, 1, 1), ElementsAre("FA 1 2"));  // The two have crossed.
  EXPECT_THAT(Say(ACK, 2, 2), IsEmpty());
  SkipSeconds(50);
  EXPECT_THAT(Say(ACK | FIN, 1, 2), ElementsAre("A 2 2"));
  SkipSeconds(50);
  EXPECT_THAT(Say(SYN, -100, 0), ElementsAre("A 2 2"));
  own_iss += 1000;
  Open();
  EXPECT_EQ(sockets_in_use(), 2);
}

// Each is answered on its own port of the wire, and then forgotten with a reset.
std::vector<u32> initial_numbers(NetBoard& board, const std::vector<u16>& ports) {
  for (const u16 port : ports)
    board.wire.Send(
        TcpSegment{.from = {WIRE, port}, .to = {CARD, PORT}, .sequence = 1, .flags = SYN}.Encode());
  board.RunFor(5ms);
  std::vector<u32> numbers;
  for (const TcpSegment& segment : board.wire.TakeSegments()) {
    numbers.push_back(segment.sequence);
    board.wire.Send(TcpSegment{.from = segment.to, .to = segment.from, .sequence = 2, .flags = RST}.Encode());
  }
  board.RunFor(5ms);
  EXPECT_EQ(numbers.size(), ports.size());
  return numbers;
}

// A stranger who opens connections of its own cannot work out the numbers of an honest client's handshake.
TEST_F(Tcp, InitialSequenceNumbersTellNothingOfAnotherConnection) {
  const std::vector<u16> ports = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
  initial_numbers(board, {999});  // Until the card knows the wire's address, it holds one reply.
  const std::vector<u32> first = initial_numbers(board, ports);
  ASSERT_THAT(first, SizeIs(ports.size()));
  std::set<u32> steps;
  for (size_t n = 1; n < first.size(); ++n) steps.insert(first[n] - first[n - 1]);
  EXPECT_THAT(steps, SizeIs(first.size() - 1)) << "numbers a constant step apart";

  // The same two ends, later, follow a clock of 4 us ticks: a peer's TIME_WAIT relies on that.
  board.RunFor(3s);
  const std::vector<u32> later = initial_numbers(board, ports);
  ASSERT_THAT(later, SizeIs(ports.size()));
  for (size_t n = 0; n < ports.size(); ++n) {
    const u32 advance = later[n] - first[n];
    EXPECT_GE(advance, 3 * 250'000u) << ports[n];
    EXPECT_LE(advance, 3 * 250'000u + 25'000u) << ports[n];
  }
}

// The numbers that one pair of ends gets at the start, and once a new key has been drawn; in between, the
// card hears a ping after the time given.
std::pair<u32, u32> numbers_across_a_new_key(sim::Time ping_after) {
  NetBoard board;
  board.Listen(PORT);
  initial_numbers(board, {999});
  const u32 first = initial_numbers(board, {1000}).at(0);
  board.RunFor(ping_after);
  board.wire.Send(echo_request(WIRE, CARD, 10));
  board.RunFor(std::chrono::microseconds(TCP_KEY_PERIOD_US) - ping_after);
  return {first, initial_numbers(board, {1000}).at(0)};
}

// The key takes in the times at which frames arrive: two boards that start alike and do the same work, but
// hear one frame at another moment, give the same two ends other numbers once a new key is drawn.
TEST(TcpKey, TakesInWhenFramesArrive) {
  const auto [early_first, early_later] = numbers_across_a_new_key(10ms);
  const auto [late_first, late_later] = numbers_across_a_new_key(20ms);
  ASSERT_EQ(early_first, late_first) << "boards that start alike";
  EXPECT_NE(early_later, late_later);
}

// What the card sent on the old connection stays behind the new one, however little time has passed and
// wherever the peer's own numbers lie. This peer first learns where the card's numbers for these ends stand,
// and puts its own a second of the clock behind them, so that a number counted from its side would fall
// among those that the card has sent.
TEST_F(Tcp, ANewSynInTimeWaitStartsAboveAllThatTheOldConnectionSent) {
  window = 60'000;
  Say(SYN, 0, 0);
  ResetPeer();
  own_iss = card_iss + 8'000 - 250'000;
  Open({2, 4, 0x05, 0xB4});
  Write(16'000);
  for (u32 acknowledged = 0; acknowledged < 16'000;) {
    acknowledged = last_heard.sequence - card_iss + static_cast<u32>(last_heard.payload.size());
    Say(ACK, 1, static_cast<int>(acknowledged));
  }
  Close();
  Say(ACK | FIN, 1, 16'002);
  const u32 old_iss = card_iss;
  own_iss += 1000;
  Open();
  EXPECT_GT(static_cast<s32>(card_iss - (old_iss + 16'002)), 0);
}

// The pool has a record for the listener and one for each closed connection; idle sockets take the rest.
TEST_F(Tcp, WithNoRecordLeftAClosedConnectionGivesWayAndIsResetIfItWaitsOnThePeer) {
  struct Case {
    const char* state;
    std::function<void()> leave;
    Lines heard;
    int left = 1;
  };
  const std::vector<Case> cases = {
      {"FIN_WAIT_1", [&] { Close(); }, {"RA 2 1"}},
      {"FIN_WAIT_2",
       [&] {
         Close();
         Say(ACK, 1, 2);
       },
       {"RA 2 1"}},
      {"CLOSING",
       [&] {
         Close();
         Say(ACK | FIN, 1, 1);
       },
       {"RA 2 2"}},
      {"LAST_ACK",
       [&] {
         Say(ACK | FIN, 1, 1);
         Close();
       },
       {"RA 2 2"}},
      {"TIME_WAIT",
       [&] {
         Close();
         Say(ACK | FIN, 1, 2);
       },
       {}},
      // It holds nothing that the peer has yet to acknowledge, so it goes first, though closed later.
      {"FIN_WAIT_2 before an older FIN_WAIT_1",
       [&] {
         Close();
         peer_port = 998;
         own_iss += 1000;
         Open();
         Close();
         Say(ACK, 1, 2);
       },
       {"RA 2 1"},
       2},
  };
  for (const auto& [state, leave, heard, left] : cases) {
    SCOPED_TRACE(state);
    own_iss += 1000;
    Open();
    leave();
    std::vector<int> idle(MAX_SOCKETS - sockets_in_use());
    board.Run([&] {
      for (int& other : idle) other = socket();
    });
    const auto opened = board.Spawn([&] { idle.push_back(socket()); });
    EXPECT_EQ(Hear(), heard);
    ASSERT_TRUE(*opened);
    board.Run([&] {
      for (const int other : idle) socket_close(other);
    });
    EXPECT_EQ(sockets_in_use(), left);
  }
}

// SYNs from addresses that nobody answers for, eight to each port: a listener's whole backlog.
void flood_with_half_open_connections(NetBoard& board, const std::vector<u16>& ports) {
  u16 n = 0;
  for (const u16 port : ports) {
    for (int pending = 0; pending < 8; ++pending, ++n) {
      const sim::Endpoint stranger = {sim::address_on(sim::BACKPLANE_B, static_cast<u8>(100 + n % 40)),
                                      static_cast<u16>(2000 + n)};
      board.wire.Send(TcpSegment{.from = stranger, .to = {CARD, port}, .flags = SYN}.Encode());
    }
  }
  board.RunFor(5ms);
}

// However many half-open connections fill the backlogs, they leave records for a newcomer, which is answered
// with a cookie; when users have taken the rest of the pool, the oldest handshake gives way to a newcomer
// that has proved its address. None of them displaces an established connection.
TEST_F(Tcp, HalfOpenConnectionsGiveWayToANewcomer) {
  const std::vector<u16> flooded = {9, 10, 11, 12, 8};
  std::vector<int> listeners;
  for (const u16 port : flooded) listeners.push_back(board.Listen(port));
  flood_with_half_open_connections(board, flooded);
  EXPECT_LT(sockets_in_use(), MAX_SOCKETS);
  std::vector<int> idle;
  board.Run([&] {
    while (sockets_in_use() < MAX_SOCKETS) idle.push_back(socket());
  });

  Open();  // Its own backlog is empty, but the pool is full.
  const int first = fd;
  const u32 first_iss = card_iss;
  own_iss += 1000;
  card_port = flooded.back();
  std::swap(listener, listeners.back());
  Open();  // Its backlog is full as well.

  flood_with_half_open_connections(board, flooded);
  Say(ACK | PSH, 1, 1, "still here");
  EXPECT_EQ(Read(), "still here");
  fd = first;
  card_port = PORT;
  card_iss = first_iss;
  own_iss -= 1000;
  Say(ACK | PSH, 1, 1, "me too");
  EXPECT_EQ(Read(), "me too");
}

// A cookie proves the two ends, the peer's number and the segment size that it offered, for a minute at least
// and two at most, and holds no record until then.
TEST_F(Tcp, ACookieProvesItsHandshakeAndNothingElse) {
  const auto answered = [&](const Bytes& options) {
    flood_with_half_open_connections(board, {PORT});
    const int before = sockets_in_use();
    Say(SYN, 0, 0, {}, options);
    EXPECT_EQ(sockets_in_use(), before);
    return last_heard.flags == (SYN | ACK) && last_heard.acknowledgement == own_iss + 1;
  };
  ASSERT_TRUE(answered({2, 4, 0x05, 0xB4}));
  for (const sim::Endpoint from : {sim::Endpoint{WIRE, 0}, {CARD | 0xFF, 1}})
    board.wire.Send(TcpSegment{.from = from, .to = {CARD, PORT}, .flags = SYN}.Encode());
  EXPECT_THAT(Hear(), IsEmpty());
  EXPECT_THAT(Say(ACK, 1, 2), ElementsAre("R 2"));
  EXPECT_THAT(Say(ACK, 2, 1), ElementsAre("R 1"));
  peer_port = 998;
  EXPECT_THAT(Say(ACK, 1, 1), ElementsAre("R 1"));
  peer_port = 999;
  board.RunFor(130s);
  EXPECT_THAT(Say(ACK, 1, 1), ElementsAre("R 1"));

  for (const auto& [options, segment] :
       {std::pair<Bytes, u32>{{2, 4, 0x05, 0xB4}, 1460}, {{}, 512}, {{2, 4, 0x05, 0x00}, 1220}}) {
    own_iss += 1000;
    ASSERT_TRUE(answered(options));
    board.RunFor(60s);
    Say(ACK | PSH, 1, 1, "first words");
    board.Run([this] { fd = accept(listener, nullptr); }, 1s);
    EXPECT_EQ(Read(), "first words");
    for (const inpcb& pcb : in_pcbs()) {
      if (pcb.foreign == sockaddr{WIRE, 999}) {
        EXPECT_EQ(pcb.tp->t_maxseg, segment);
      }
    }
    ResetPeer();
  }

  // One made just before a new key is drawn still holds after it.
  u64 now_us = 0;
  board.Run([&] { now_us = tb_now_us(); });
  board.RunFor(std::chrono::microseconds(TCP_KEY_PERIOD_US - now_us % TCP_KEY_PERIOD_US) - 5s);
  own_iss += 1000;
  ASSERT_TRUE(answered({}));
  board.RunFor(60s);
  Say(ACK | PSH, 1, 1, "across a new key");
  board.Run([this] { fd = accept(listener, nullptr); }, 1s);
  EXPECT_EQ(Read(), "across a new key");
}

// A listener takes a cookie only for two periods after the last that it sent: one that has had no need of
// them gives a blind guesser nothing to find, however long it tries.
TEST_F(Tcp, OnlyAListenerThatAnswersWithCookiesTakesOne) {
  // The very cookie that the listener would have sent, had it answered the SYN with one.
  const auto guessed_right = [&] {
    board.Run([&] {
      const StackLock hold;
      tcpcb stand_in;
      tcp_answer_with_cookie(
          stand_in, {.from = {WIRE, peer_port}, .to = {CARD, PORT}, .sequence = {own_iss}, .flags = FLAG_SYN},
          m_get());
    });
    EXPECT_THAT(Hear(), ElementsAre("SA 0 1"));
    return Say(ACK, 1, 1);
  };
  EXPECT_THAT(guessed_right(), ElementsAre("R 1"));
  EXPECT_EQ(State(), std::nullopt);

  flood_with_half_open_connections(board, {PORT});
  own_iss += 500;
  EXPECT_THAT(Say(SYN, 0, 0), ElementsAre("SA 0 1"));  // With a cookie, for its backlog is full.
  board.RunFor(70s);
  own_iss += 500;
  EXPECT_THAT(guessed_right(), IsEmpty());
  EXPECT_EQ(State(), TcpState::ESTABLISHED);
  ResetPeer();

  board.RunFor(130s);
  own_iss += 1000;
  EXPECT_THAT(guessed_right(), ElementsAre("R 1"));
}

TEST_F(Tcp, KeepsAliveOnlyWhenAsked) {
  Open();
  EXPECT_THAT(SkipSeconds(8000), IsEmpty());
  board.Run([this] { socket_enable(fd, NET_LEVEL_SOCKET, NET_SO_KEEPALIVE); });
  Say(ACK, 1, 1);
  EXPECT_THAT(SkipSeconds(7190), IsEmpty());
  EXPECT_THAT(SkipSeconds(20), ElementsAre("A 0 1"));
  EXPECT_THAT(SkipSeconds(580), SizeIs(7));
  EXPECT_EQ(SkipSeconds(90).back(), "RA 1 1");
  EXPECT_EQ(Read(), "timeout");
}

TEST_F(Tcp, AClosedSocketRefusesData) {
  Open();
  Close();
  EXPECT_THAT(Say(ACK, 1, 2, "more"), ElementsAre("R 2"));
  EXPECT_EQ(sockets_in_use(), 1);
}

TEST_F(Tcp, APeerThatNeverClosesIsWaitedForTenMinutes) {
  Open();
  board.Run([this] { shutdown(fd); });
  Say(ACK, 1, 2);
  Close();
  SkipSeconds(590);
  EXPECT_EQ(sockets_in_use(), 2);
  SkipSeconds(100);
  EXPECT_EQ(sockets_in_use(), 1);
}

// Each connection is left in a state where it waits on the peer, which then says nothing, or keeps saying
// what would hold the connection longest. Its block is given back within the limit either way.
TEST_F(Tcp, NoPeerKeepsAConnectionBeyondItsLimit) {
  constexpr int HANDSHAKE_S = 75;
  constexpr int AFTER_CLOSE_S = 600;
  struct Case {
    const char* what;
    TcpState state;
    std::function<void()> reach;
    std::function<void()> chatter;
    int every_s;
    int limit_s;
  };
  const auto connect_out = [&] {
    board.Spawn([] {
      const int fd = socket();
      connect(fd, {WIRE, 999}, nullptr);
      socket_close(fd);
    });
    Hear();
    card_port = last_heard.from.port;
  };
  // A window update, then enough duplicates for a fast retransmission, which restarts the timer each time.
  const auto duplicate_acks = [&](int sequence) {
    return [=, this] {
      ++window;
      for (int i = 0; i < 4; ++i) Say(ACK, sequence, 1);
    };
  };
  const auto stay_shut = [&](int sequence) { return [=, this] { Say(ACK, sequence, 101); }; };
  const std::vector<Case> cases = {
      {"SYN_SENT, answered with a wrong acknowledgement", TcpState::SYN_SENT, connect_out,
       [&] { Say(ACK, 1, 77); }, 10, HANDSHAKE_S},
      {"SYN_RECEIVED, the SYN repeated", TcpState::SYN_RECEIVED, [&] { Say(SYN, 0, 0); },
       [&] { Say(SYN, 0, 0); }, 10, HANDSHAKE_S},
      {"data unacknowledged after the close, acknowledged again and again", TcpState::FIN_WAIT_1,
       [&] {
         Open();
         Write(200);
         Close();
       },
       duplicate_acks(1), 5, AFTER_CLOSE_S},
      {"a zero window after the close, each probe answered", TcpState::FIN_WAIT_1,
       [&] {
         Open();
         Write(200);
         window = 0;
         Say(ACK, 1, 101);
         Close();
       },
       stay_shut(1), 10, AFTER_CLOSE_S},
      {"FIN_WAIT_1, acknowledged again and again", TcpState::FIN_WAIT_1,
       [&] {
         Open();
         Close();
       },
       duplicate_acks(1), 5, AFTER_CLOSE_S},
      {"FIN_WAIT_2, with keep-alive probes", TcpState::FIN_WAIT_2,
       [&] {
         Open();
         Close();
         Say(ACK, 1, 2);
       },
       [&] { Say(ACK, 0, 2); }, 60, AFTER_CLOSE_S},
      {"CLOSING, acknowledged again and again", TcpState::CLOSING,
       [&] {
         Open();
         Close();
         Say(ACK | FIN, 1, 1);
       },
       duplicate_acks(2), 5, AFTER_CLOSE_S},
      {"LAST_ACK, acknowledged again and again", TcpState::LAST_ACK,
       [&] {
         Open();
         Say(ACK | FIN, 1, 1);
         Close();
       },
       duplicate_acks(2), 5, AFTER_CLOSE_S},
      {"CLOSE_WAIT closed with data behind a zero window, each probe answered", TcpState::LAST_ACK,
       [&] {
         Open();
         Say(ACK | FIN, 1, 1);
         Write(200);
         window = 0;
         Say(ACK, 2, 101);
         Close();
       },
       stay_shut(2), 10, AFTER_CLOSE_S},
      {"TIME_WAIT, the FIN repeated", TcpState::TIME_WAIT,
       [&] {
         Open();
         Close();
         Say(ACK | FIN, 1, 2);
       },
       [&] { Say(ACK | FIN, 1, 2); }, 50, AFTER_CLOSE_S},
  };
  for (const Case& row : cases) {
    for (const bool chatty : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.what << (chatty ? "" : ", then silent"));
      own_iss += 100'000;
      window = 8000;
      card_port = PORT;
      row.reach();
      ASSERT_EQ(State(), row.state);
      for (int waited = 0, step = 0; waited < row.limit_s && State(); waited += step) {
        step = std::min(row.every_s, row.limit_s - waited);
        SkipSeconds(step);
        if (chatty && State()) row.chatter();
      }
      EXPECT_EQ(State(), std::nullopt);
      ResetPeer();           // So that one row's failure does not spoil the next.
      board.Run([] {}, 1s);  // Lets a thread that was told close its socket.
      ASSERT_EQ(in_pcbs().GetCount(), 1);
    }
  }
}

}  // namespace
}  // namespace zmx::test
