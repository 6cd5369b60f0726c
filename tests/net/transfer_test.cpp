// Whole connections between the card and a simulated host, or itself.
#include "net/mbuf.h"
#include "tests/net/fixture.h"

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

// A peer that has stopped reading is let go soon; one that the network has cut off for a while is not, since
// its window is still open and TCP's own limit is meant for it.
TEST(Transfer, GivesUpOnAPeerThatTakesNothingOnlyWhenItsWindowIsClosed) {
  constexpr u32 STALL_MS = 1000;
  const std::string text = noise(5'000'000);  // More than goes by before the cut.
  for (const bool cut_off : {false, true}) {
    SCOPED_TRACE(cut_off);
    NetBoard board;
    const int listener = board.Listen(PORT);
    const auto connection = board.host().Connect({CARD, PORT});
    connection->StallReading(!cut_off);
    std::optional<NetError> outcome;
    board.Spawn([&] {
      const int fd = accept(listener, nullptr);
      NetError error = NET_OK;
      send_within(fd, bytes_of(text), STALL_MS, &error);
      outcome = error;
      socket_close(fd);
    });
    if (cut_off) {
      board.RunFor(100ms);
      board.lan(sim::BACKPLANE_B).Cut(true);
      board.RunFor(5s);
      EXPECT_FALSE(outcome.has_value());
      board.lan(sim::BACKPLANE_B).Cut(false);
      ASSERT_TRUE(board.RunUntil([&] { return outcome.has_value(); }, 60s));
      EXPECT_EQ(*outcome, NET_OK);
      EXPECT_TRUE(board.RunUntil([&] { return connection->received() == text; }, 10s));
    } else {
      ASSERT_TRUE(board.RunUntil([&] { return outcome.has_value(); }, 3s));
      EXPECT_EQ(*outcome, NET_ETIMEDOUT);
      EXPECT_TRUE(board.RunUntil([&] { return connection->was_reset(); }, 1s));
      EXPECT_TRUE(board.RunUntil([&] { return sockets_in_use() == 1; }, 1s));
    }
  }
}

}  // namespace
}  // namespace zmx::test
