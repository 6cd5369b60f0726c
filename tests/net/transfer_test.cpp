// Whole connections between the card and a simulated host, or itself.
#include "kernel/timeout.h"
#include "net/interfaces.h"
#include "net/mbuf.h"
#include "net/udp.h"
#include "sim/board/fast_ethernet.h"
#include "tests/net/fixture.h"
#include "tests/support/slow_reader.h"

namespace zmx::test {
namespace {

constexpr u16 PORT = 7;

void echo(int fd) {
  std::array<u8, 5000> buffer{};
  for (int count = 0; (count = recv(fd, buffer)) > 0;)
    ASSERT_EQ(send(fd, std::span(buffer).first(count)), count);
  socket_close(fd);
}

TEST(Transfer, EchoesUnchangedOnAGoodAndOnABadNetwork) {
  for (const double chance : {0.0, 0.02, 0.1}) {
    SCOPED_TRACE(chance);
    NetBoard board;
    const int listener = board.Listen(PORT);
    board.lan(sim::BACKPLANE_B).SetFaults({chance, chance, chance});
    board.Spawn([&] { echo(accept(listener, nullptr)); });

    const std::string text = noise(chance > 0.05 ? 100'000 : 1'000'000);
    const auto connection = board.host().Connect({CARD, PORT});
    connection->Send(text);
    connection->Close();
    ASSERT_TRUE(board.RunUntil([&] { return connection->ended(); }, 300s));
    EXPECT_TRUE(connection->received() == text);
    EXPECT_FALSE(connection->was_reset());
    EXPECT_TRUE(board.RunUntil([&] { return sockets_in_use() == 1 && m_in_use() == BUFFERS_IN_RINGS; }, 60s));
  }
}

TEST(Transfer, ShortConnectionsNeverRunOutOfRecords) {
  NetBoard board;
  const int listener = board.Listen(PORT);
  constexpr int VISITS = 100;  // All within one TIME_WAIT.
  board.Spawn([&] {
    for (int i = 0; i < VISITS; ++i) {
      const int fd = accept(listener, nullptr);
      send(fd, bytes_of("hello"));
      socket_close(fd);
    }
  });
  for (int i = 0; i < VISITS; ++i) {
    const auto connection = board.host().Connect({CARD, PORT});
    ASSERT_TRUE(board.RunUntil([&] { return connection->peer_closed(); }, 50ms)) << i;
    EXPECT_EQ(connection->received(), "hello");
    connection->Close();
  }
  board.Settle();
  EXPECT_GE(sockets_in_use(), MAX_SOCKETS * 3 / 4) << "TIME_WAIT keeps what the SYNs leave";
  board.Run([] { EXPECT_EQ(socket_close(socket()), 0); }, 10ms);
  board.RunFor(62s);
  EXPECT_EQ(sockets_in_use(), 1);
}

TEST(Transfer, ConnectsToItself) {
  for (const in_addr own : {ADDRESS_LOOPBACK, CARD}) {
    NetBoard board;
    const int listener = board.Listen(PORT);
    const std::string text = noise(100'000);
    std::string received;
    const auto done = board.Spawn([&] { received = NetBoard::ReadToEnd(accept(listener, nullptr)); });
    board.Run([&] {
      NetError error = NET_OK;
      EXPECT_EQ(connect(socket(), {own, PORT + 1}, &error), -1);
      EXPECT_EQ(error, NET_ECONNREFUSED);

      const int fd = socket();
      ASSERT_EQ(connect(fd, {own, PORT}), 0);
      EXPECT_EQ(send(fd, bytes_of(text)), static_cast<int>(text.size()));
      socket_close(fd);
    });
    ASSERT_TRUE(board.RunUntil([&] { return *done; }, 10s));
    EXPECT_TRUE(received == text);
    EXPECT_THAT(board.wire.TakeFrames(), testing::IsEmpty());
  }
}

TEST(Transfer, WaitsForAStalledReaderAtEitherEnd) {
  NetBoard board;
  const int listener = board.Listen(PORT);
  const std::string text = noise(200'000);
  const auto connection = board.host().Connect({CARD, PORT});
  connection->StallReading(true);
  connection->Send(text);
  connection->Close();
  board.Spawn([&] { echo(accept(listener, nullptr)); });
  board.RunFor(30s);
  EXPECT_GT(connection->unacknowledged(), 100'000u);

  // The update that opens the window is lost, so only a probe can find it.
  board.lan(sim::BACKPLANE_B).Cut(true);
  connection->StallReading(false);
  board.lan(sim::BACKPLANE_B).Cut(false);
  ASSERT_TRUE(board.RunUntil([&] { return connection->ended(); }, 70s));
  EXPECT_TRUE(connection->received() == text);
}

// However slowly a peer reads, and through whatever loss, it is never cut off, and gets every byte; the
// servers' send, which also ends when the peer has ended its stream, is as patient as the plain one.
TEST(Transfer, AReaderThatPausesReadsSlowlyOrLosesPacketsGetsEverything) {
  for (const SlowReader& reader : SLOW_READERS) {
    SCOPED_TRACE(reader.name);
    NetBoard board;
    const int listener = board.Listen(PORT);
    const auto connection = board.host().Connect({CARD, PORT});
    begin_reading_slowly(board, *connection, reader);
    const std::string text = noise(reader.size);
    std::optional<int> sent;
    board.Spawn([&] {
      const int fd = accept(listener, nullptr);
      NetError error = NET_OK;
      sent = send_or(fd, bytes_of(text), {}, nullptr, &error);
      socket_close(fd);
    });
    read_slowly(board, *connection, reader, text.size());
    EXPECT_FALSE(connection->was_reset());
    EXPECT_EQ(sent, static_cast<int>(text.size()));
    EXPECT_TRUE(connection->received() == text) << connection->received().size();
  }
}

// Text can wait for the wire; a frame that arrives to find no buffer is lost, whatever it carries. However
// many small segments a fast reader is sent, what comes meanwhile from the partner is heard, and the reader
// gets all.
TEST(Transfer, SmallSegmentsToAFastReaderLeaveBuffersForWhatArrives) {
  NetBoard board;
  const int listener = board.Listen(PORT);
  const auto connection = board.host().Connect({CARD, PORT});
  constexpr int LINES = 3000;
  std::string tallies;  // Nine at a time: the card makes such segments faster than the wire carries them.
  for (int i = 0; i < 9; ++i) tallies += ".UV012,005\r";
  board.Spawn([&] {
    const int fd = accept(listener, nullptr);
    socket_enable(fd, NET_LEVEL_TCP, NET_TCP_NODELAY);
    for (int i = 0; i < LINES; ++i) send(fd, bytes_of(tallies));
    socket_close(fd);
  });
  sim::Host& partner = board.host(9, sim::BETWEEN_CONTROLLERS);
  const in_addr own_on_link = sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS);
  size_t pings = 0;
  for (; !connection->peer_closed() && pings < 5000; ++pings) {
    partner.Ping(own_on_link, bytes_of("partner"));
    board.RunFor(200us);
  }
  board.Settle();
  EXPECT_EQ(connection->received().size(), LINES * tallies.size());
  EXPECT_EQ(partner.echo_replies().size(), pings);
}

// Echo requests of 1400 bytes from one host: either a request as soon as a reply comes back, with 64 on their
// way from the start and at least one every 10 ms, or a steady stream that fills nine tenths of the link.
class EchoFlood {
 public:
  static constexpr sim::Time PACED_BY_REPLIES = 0s;

  EchoFlood(NetBoard& board, sim::Time apart)
      : board_(board), host_(board.host(60)), timer_(board.engine(), [this] { Next(); }), apart_(apart) {
    constexpr int PRELOAD = 64;
    for (int i = 0; apart_ == PACED_BY_REPLIES && i < PRELOAD; ++i) Send();
    Next();
  }

 private:
  static constexpr sim::Time POLL = 5us;
  static constexpr sim::Time AT_LEAST_EVERY = 10ms;

  void Send() {
    static const std::string data = noise(1400);
    host_.Ping(CARD, sim::bytes_of(data));
    last_sent_ = board_.now();
  }

  void Next() {
    if (apart_ != PACED_BY_REPLIES) {
      Send();
      return timer_.After(apart_);
    }
    for (; replies_seen_ < host_.echo_replies().size(); ++replies_seen_) Send();
    if (board_.now() - last_sent_ >= AT_LEAST_EVERY) Send();
    timer_.After(POLL);
  }

  NetBoard& board_;
  sim::Host& host_;
  sim::Timer timer_;
  sim::Time apart_;
  size_t replies_seen_ = 0;
  sim::Time last_sent_{};
};

// Bytes a second of a megabyte sent to a reader, while tallies go every 20 ms to another; each tally is
// heard within 40 ms, flood or none.
double transfer_rate(const std::optional<sim::Time>& flood_apart) {
  NetBoard board;
  const int listener = board.Listen(PORT);
  const auto tallies = board.host().Connect({CARD, PORT + 1});
  const int tally_listener = board.Listen(PORT + 1);
  bool done = false;
  int tallies_sent = 0;
  board.Spawn([&] {
    const int fd = accept(tally_listener, nullptr);
    socket_enable(fd, NET_LEVEL_TCP, NET_TCP_NODELAY);
    for (; !done; ++tallies_sent, sleep_ms(20)) send(fd, bytes_of(".UV012,005\r"));
  });
  std::optional<EchoFlood> flood;
  if (flood_apart) flood.emplace(board, *flood_apart);
  board.RunFor(100ms);

  const std::string text = noise(1'000'000);
  const auto reader = board.host().Connect({CARD, PORT});
  board.Spawn([&] {
    const int fd = accept(listener, nullptr);
    send(fd, bytes_of(text));
    socket_close(fd);
  });
  const sim::Time began = board.now();
  const auto tallies_heard = [&] { return static_cast<int>(tallies->received().size() / 11); };
  while (!reader->peer_closed() && board.now() - began < 60s) {
    board.RunUntil([&] { return reader->peer_closed(); }, 40ms);
    EXPECT_GE(tallies_heard(), tallies_sent - 1);
  }
  const sim::Time took = board.now() - began;
  done = true;
  flood.reset();
  board.RunFor(40ms);
  EXPECT_TRUE(reader->received() == text);
  return static_cast<double>(text.size()) / std::chrono::duration<double>(took).count();
}

// Nobody waits for a reply to a flood of pings, so those give way to others' frames, and the replies hold
// none of them back.
TEST(Transfer, AnEchoFloodLeavesATransferAThirdOfItsRateAndTalliesTheirPace) {
  const double unflooded = transfer_rate(std::nullopt);
  for (const sim::Time apart : {EchoFlood::PACED_BY_REPLIES, sim::time_on_wire(1400 + 42) * 10 / 9}) {
    SCOPED_TRACE(apart.count());
    const double flooded = transfer_rate(apart);
    EXPECT_GE(flooded, unflooded / 3);
  }
}

// The frames of connections that the unit of the backplane has still to send.
u32 connection_frames_unsent(NetBoard& board) {
  u32 count = 0;
  board.Run([&] {
    ether_softc& unit = *Ifmgr::Instance().Get_if_softc(0);
    const MutexLock hold(unit.queue_mutex);
    for (u32 sender = 1; sender <= ETHER_SENDERS; ++sender) count += unit.unsent_of[sender];
  });
  return count;
}

// A connection waits for its unit to send its frames before it sends more text, but nothing would bring
// back text to an idle peer, nor an acknowledgement that is due, so neither waits. The transmitter stalls, so
// that every frame stays in the unit: the connection's acknowledgement there and the pool nearly dry, or a
// full share of its text there when the peer's data asks for an acknowledgement.
TEST(Transfer, TextToAnIdlePeerAndAnAcknowledgementThatIsDueNeverWaitForTheWire) {
  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle);
    NetBoard board;
    const int listener = board.Listen(PORT);
    const auto connection = board.host().Connect({CARD, PORT});
    int fd = -1;
    board.Run([&] {
      fd = accept(listener, nullptr);
      socket_enable(fd, NET_LEVEL_TCP, NET_TCP_NODELAY);
    });
    const std::string line(100, 'x');
    const std::string request = noise(3000);  // Enough that taking it opens the window by an update.
    if (idle) {
      connection->Send(request);
      board.RunFor(200ms);
    }
    board.top().ethernet(0).StallTransmitter(true);
    if (idle) {
      board.Run([&] {
        std::array<u8, 3000> buffer{};
        for (size_t taken = 0; taken < request.size();) taken += static_cast<size_t>(recv(fd, buffer));
        udp_endpoint endpoint;
        udp_socket(&endpoint);
        while (m_available() > 4) udp_sendto(&endpoint, bytes_of("flood"), {CARD | 0xFF, 9});
        udp_close(&endpoint);
      });
    } else {
      board.Run([&] {
        for (int i = 0; i < 12; ++i) send(fd, bytes_of(line));
      });
    }
    board.RunFor(50ms);
    const u32 before = connection_frames_unsent(board);
    if (idle) {
      board.Run([&] { send(fd, bytes_of(line)); });
    } else {
      connection->Send("hello");
    }
    board.RunFor(150ms);
    EXPECT_EQ(connection_frames_unsent(board), before + 1);

    board.top().ethernet(0).StallTransmitter(false);
    board.Run([&] { socket_close(fd); });
    EXPECT_TRUE(board.RunUntil([&] { return connection->peer_closed(); }, 1s));
    EXPECT_EQ(connection->received().size(), (idle ? 1 : 12) * line.size());
  }
}

// A connection that waits for its unit to send its frames goes on as soon as the unit has sent one, not at
// the peer's next acknowledgement, which may be a round trip away or lost. Here all of them are lost once its
// frames wait behind a stalled transmitter, so only the unit can bring it back; its window is open, and a
// first transfer has opened its congestion window.
TEST(Transfer, AConnectionHeldBackByItsOwnFramesGoesOnAsSoonAsTheUnitHasSentOne) {
  NetBoard board;
  const int listener = board.Listen(PORT);
  const auto connection = board.host().Connect({CARD, PORT});
  int fd = -1;
  board.Run([&] { fd = accept(listener, nullptr); });
  const std::string first = noise(100'000);
  board.Run([&] { send(fd, bytes_of(first)); });
  ASSERT_TRUE(board.RunUntil([&] { return connection->received().size() == first.size(); }, 1s));

  board.top().ethernet(0).StallTransmitter(true);
  // Ten full segments: more than a connection may leave unsent, and room enough in the window and the buffer.
  const std::string text = noise(10 * 1460);
  board.Run([&] { send(fd, bytes_of(text)); });
  board.RunFor(50ms);
  sim::Lan& lan = board.lan(sim::BACKPLANE_B);
  const sim::Station& peer = board.host();
  lan.SetFilter([&](const sim::Station& sender, sim::ByteView) { return &sender != &peer; });
  board.top().ethernet(0).StallTransmitter(false);
  board.RunFor(20ms);
  EXPECT_EQ(connection->received().size(), first.size() + text.size());

  lan.SetFilter({});
  board.Run([&] { socket_close(fd); });
  ASSERT_TRUE(board.RunUntil([&] { return connection->peer_closed(); }, 10s));
  EXPECT_TRUE(connection->received() == first + text);
}

// A wait for room ends at an event of the caller's, with what was taken, and when the peer ends its stream.
TEST(Transfer, AWaitForRoomEndsAtAnEventOrAtThePeersEnd) {
  for (const bool peer_ends : {false, true}) {
    SCOPED_TRACE(peer_ends);
    NetBoard board;
    const int listener = board.Listen(PORT);
    const auto connection = board.host().Connect({CARD, PORT});
    connection->StallReading(true);
    const std::string text = noise(100'000);
    semaphore other;
    std::optional<int> sent;
    int woken = -2;
    NetError error = NET_OK;
    board.Spawn([&] {
      const int fd = accept(listener, nullptr);
      semaphore* const events[] = {nullptr, &other};
      sent = send_or(fd, bytes_of(text), events, &woken, &error);
      socket_close(fd);
    });
    board.RunFor(5s);
    EXPECT_FALSE(sent.has_value());
    if (peer_ends) {
      connection->Close();
    } else {
      board.Run([&] { sema_post(&other); });
    }
    ASSERT_TRUE(board.RunUntil([&] { return sent.has_value(); }, 1s));
    EXPECT_EQ(woken, peer_ends ? -1 : 1);
    EXPECT_EQ(error, peer_ends ? NET_EPIPE : NET_OK);

    // What it took is still delivered, and the connection ends in order.
    connection->StallReading(false);
    EXPECT_TRUE(board.RunUntil([&] { return connection->peer_closed(); }, 10s));
    EXPECT_FALSE(connection->was_reset());
    const size_t taken = connection->received().size();
    EXPECT_GT(taken, 32768u);  // The window and the ring.
    EXPECT_EQ(*sent, peer_ends ? -1 : static_cast<int>(taken));
    EXPECT_TRUE(connection->received() == text.substr(0, taken));
  }
}

}  // namespace
}  // namespace zmx::test
