// The socket calls, against a well-behaved host.
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "net/netcfg.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

constexpr u16 PORT = 7;

// Why a call failed, or NET_OK.
#define ERROR_OF(call, ...)                                      \
  [&] {                                                          \
    NetError error = NET_OK;                                     \
    const int result = call(__VA_ARGS__ __VA_OPT__(, ) & error); \
    EXPECT_EQ(result == -1, error != NET_OK);                    \
    return error;                                                \
  }()

class Sockets : public testing::Test {
 protected:
  sim::Host::Connection Visit() {
    sim::Host::Connection connection = board.host().Connect({CARD, PORT});
    board.Settle();
    return connection;
  }

  int Accept() {
    int fd = -1;
    board.Run([&] { fd = accept(listener, nullptr); }, 1s);
    return fd;
  }

  NetBoard board;
  const int listener = board.Listen(PORT);
  std::array<u8, 100> buffer{};
};

TEST_F(Sockets, DescriptorsAreCheckedAndTheLowestIsReused) {
  board.Run([&] {
    for (int fd = 1; fd < MAX_SOCKETS; ++fd) EXPECT_EQ(socket(), fd);
    EXPECT_EQ(ERROR_OF(socket), NET_ENFILE);
    socket_close(20), socket_close(9);
    for (const int fd : {-1, 9, MAX_SOCKETS}) {
      EXPECT_EQ(ERROR_OF(send, fd, buffer), NET_EINVAL);
      EXPECT_EQ(ERROR_OF(socket_close, fd), NET_EINVAL);
      EXPECT_EQ(recv_begin(fd), nullptr);
      EXPECT_EQ(recv(fd, buffer), -1);
      recv_cancel(fd), accept_cancel(fd);
    }
    EXPECT_EQ(socket(), 9);
  });
  EXPECT_EQ(board.console().Count("recv: errno = 12\n"), 3u);
}

TEST_F(Sockets, CallsOutOfTurnFail) {
  board.Run([&] {
    const int fd = socket();
    const int word = 1;
    EXPECT_EQ(ERROR_OF(accept, fd, nullptr), NET_EINVAL);
    EXPECT_EQ(ERROR_OF(send, fd, buffer), NET_ENOTCONN);
    EXPECT_EQ(ERROR_OF(recv, fd, buffer), NET_ENOTCONN);
    EXPECT_EQ(ERROR_OF(connect, fd, {HOST, 0}), NET_EADDRNOTAVAIL);
    EXPECT_EQ(ERROR_OF(connect, fd, {make_address(172, 20, 1, 1), 1}), NET_ENETUNREACH);
    EXPECT_EQ(ERROR_OF(connect, listener, {HOST, 1}), NET_EINVAL);
    EXPECT_EQ(ERROR_OF(bind, listener, {.port = 8}), NET_EINVAL);
    EXPECT_EQ(ERROR_OF(setsockopt, fd, NET_LEVEL_SOCKET, NET_SO_LINGER, &word, 4), NET_EINVAL);
    EXPECT_EQ(ERROR_OF(setsockopt, fd, NET_LEVEL_TCP, NET_TCP_NODELAY, &word, 2), NET_EINVAL);
    for (const auto& level_and_option : {std::pair(1, 64), {1, 3}, {6, 2}, {0, 1}})
      EXPECT_EQ(ERROR_OF(socket_enable, fd, level_and_option.first, level_and_option.second),
                NET_ENOPROTOOPT);
    EXPECT_EQ(ERROR_OF(connect, fd, {board.host().address(), 1}), NET_ECONNREFUSED);
  });
}

TEST_F(Sockets, APortIsSharedOnlyWhenBothAsk) {
  board.Run([&] {
    const auto bind_new = [](sockaddr local, int option) {
      const int fd = socket();
      if (option != 0) socket_enable(fd, NET_LEVEL_SOCKET, option);
      return ERROR_OF(bind, fd, local);
    };
    EXPECT_EQ(bind_new({.port = PORT}, 0), NET_EADDRINUSE);
    EXPECT_EQ(bind_new({.port = PORT}, NET_SO_REUSEADDR), NET_EADDRINUSE);
    EXPECT_EQ(bind_new({CARD, PORT}, 0), NET_EADDRINUSE);
    EXPECT_EQ(bind_new({CARD, PORT}, NET_SO_REUSEADDR), NET_OK);
    EXPECT_EQ(bind_new({CARD, PORT}, NET_SO_REUSEADDR), NET_OK);
    // The other option only looks past the listener's open address; it shares nothing.
    EXPECT_EQ(bind_new({CARD, PORT}, NET_SO_REUSEPORT), NET_EADDRINUSE);
    EXPECT_EQ(bind_new({CARD + 1, PORT}, 0), NET_EADDRINUSE);
    EXPECT_EQ(bind_new({CARD + 1, PORT}, NET_SO_REUSEPORT), NET_OK);
  });
}

TEST_F(Sockets, EphemeralPortsRunInTurnAndSkipThoseInUse) {
  board.Listen(1025);
  board.Run([] {
    u16 previous = 0;
    for (int i = 0; i < 4000; ++i) {
      const int fd = socket();
      sockaddr local;
      bind(fd, {}), getsockname(fd, &local), socket_close(fd);
      const u16 expected = previous == 5000 ? 1024 : previous == 1024 ? 1026 : previous + 1;
      ASSERT_TRUE(previous == 0 || local.port == expected) << previous << " then " << local.port;
      previous = local.port;
    }
  });
}

// Beyond the backlog a SYN is answered with a cookie, and its record is made only once the peer answers:
// every handshake of a burst completes, and the user takes each connection of it.
TEST_F(Sockets, ABurstBeyondTheBacklogIsTakenWhole) {
  for (const int backlog : {-1, 1, 7}) {
    SCOPED_TRACE(backlog);
    const auto port = static_cast<u16>(100 + backlog);
    const int fd = board.Listen(port, backlog);
    std::vector<sim::Host::Connection> visits;
    visits.reserve(10);
    for (int i = 0; i < 10; ++i) visits.push_back(board.host().Connect({CARD, port}));
    board.Settle();
    for (const auto& visit : visits) EXPECT_TRUE(visit->established() && !visit->was_reset());
    board.Run(
        [&] {
          for (size_t taken = 0; taken < visits.size(); ++taken) socket_close(accept(fd, nullptr));
        },
        1s);
    board.Run([&] { socket_close(fd); });
    for (const auto& visit : visits) visit->Close();
    board.Settle();
  }
}

TEST_F(Sockets, AConnectionResetInTheQueueIsStillAccepted) {
  const auto connection = Visit();
  connection->Send("last words");
  connection->Abort();
  board.Settle();
  board.Run([&] {
    sockaddr peer{HOST, 1};
    const int fd = accept(listener, &peer);
    EXPECT_EQ(peer, sockaddr{});
    EXPECT_EQ(recv(fd, buffer), 10);
    EXPECT_EQ(recv_begin(fd), nullptr);
    EXPECT_EQ(ERROR_OF(send, fd, buffer), NET_EPIPE);
    EXPECT_EQ(ERROR_OF(recv, fd, buffer), NET_ECONNRESET);
    EXPECT_EQ(recv(fd, buffer), 0);
    socket_close(fd);
  });
  EXPECT_EQ(sockets_in_use(), 1);
}

TEST_F(Sockets, ClosingAListenerFreesAllThatWaitForIt) {
  Visit()->Abort();
  const auto waiting = Visit();
  board.wire.Send(TcpSegment{.from = {WIRE, 1}, .to = {CARD, PORT}, .flags = TcpSegment::SYN}.Encode());
  board.Settle();
  EXPECT_EQ(sockets_in_use(), 4);
  board.Run([&] { EXPECT_EQ(socket_close(listener), 0); });
  board.Settle();
  EXPECT_TRUE(waiting->was_reset());
  EXPECT_EQ(sockets_in_use(), 0);
}

TEST_F(Sockets, OneThreadWaitsForAListenerAndAConnectionAtOnce) {
  const auto first = Visit();
  const int fd = Accept();
  board.Run([&] {
    const auto wait = [&] {
      const int which = procure_one({accept_begin(listener), recv_begin(fd)});
      which == 0 ? recv_cancel(fd) : accept_cancel(listener);
      return which;
    };
    first->Send("a");
    EXPECT_EQ(wait(), 1);

    const auto second = board.host().Connect({CARD, PORT});
    sleep_ms(5);
    EXPECT_EQ(wait(), 0);  // Both are ready.
    sockaddr peer;
    EXPECT_GE(accept_complete(listener, &peer), 0);
    EXPECT_EQ(peer, (sockaddr{HOST, second->local().port}));
    EXPECT_EQ(recv(fd, buffer), 1);

    EXPECT_FALSE(procure_within_ms(recv_begin(fd), 50)) << "a wake-up was left over";
    EXPECT_FALSE(procure_within_ms(accept_begin(listener), 50));
  });
}

TEST_F(Sockets, ABlockedSendEndsWithItsConnection) {
  const std::function<void(int, sim::TcpConnection&)> endings[] = {
      [](int, sim::TcpConnection& peer) { peer.Abort(); },
      [](int fd, sim::TcpConnection&) { shutdown(fd); },
      [](int fd, sim::TcpConnection&) { socket_close(fd); },
      [](int fd, sim::TcpConnection&) {
        const Linger reset{1, 0};
        setsockopt(fd, NET_LEVEL_SOCKET, NET_SO_LINGER, &reset, sizeof reset);
        socket_close(fd);
        EXPECT_EQ(sockets_in_use(), 2) << "the sender has not left yet";
      },
  };
  for (const auto& end : endings) {
    const auto connection = Visit();
    connection->StallReading(true);
    const int fd = Accept();
    const auto sent =
        board.Spawn([&] { EXPECT_EQ(ERROR_OF(send, fd, bytes_of(noise(100'000))), NET_EPIPE); });
    board.RunFor(1s);
    ASSERT_FALSE(*sent);
    board.Run([&] { end(fd, *connection); }, 1s, Board::PRIORITY - 1);
    board.Settle();
    EXPECT_TRUE(*sent);
    connection->Abort();
    board.Run([&] { ERROR_OF(socket_close, fd); });
    board.RunFor(6s);
    ASSERT_EQ(sockets_in_use(), 1);
  }
}

TEST_F(Sockets, ClosingEndsAnotherThreadsAcceptAndConnect) {
  int connecting = -1;
  const auto accepted =
      board.Spawn([&] { EXPECT_EQ(ERROR_OF(accept, listener, nullptr), NET_ECONNABORTED); });
  const auto connected = board.Spawn([&] {
    connecting = socket();
    EXPECT_EQ(ERROR_OF(connect, connecting, {WIRE, 1}), NET_ECONNABORTED);
  });
  board.Settle();
  board.Run([&] { socket_close(listener), socket_close(connecting); });
  board.Settle();
  EXPECT_TRUE(*accepted && *connected);
  EXPECT_EQ(sockets_in_use(), 0);
}

TEST_F(Sockets, AfterShutdownThePeerCanStillSend) {
  const auto connection = Visit();
  const int fd = Accept();
  board.Run([&] { send(fd, bytes_of("question")), shutdown(fd); });
  board.Settle();
  EXPECT_TRUE(connection->peer_closed());
  connection->Send("answer");
  connection->Close();
  board.Run([&] { EXPECT_EQ(NetBoard::ReadToEnd(fd), "answer"); });
}

TEST_F(Sockets, LingeringWaitsForThePeerButOnlySoLong) {
  for (const bool peer_answers : {true, false}) {
    const auto connection = Visit();
    if (!peer_answers) connection->Vanish();
    const int fd = Accept();
    board.Run([&] {
      const Linger linger{1, 3};
      setsockopt(fd, NET_LEVEL_SOCKET, NET_SO_LINGER, &linger, sizeof linger);
      const u32 began = tb_now_ms32();
      EXPECT_EQ(ERROR_OF(socket_close, fd), peer_answers ? NET_OK : NET_ETIMEDOUT);
      EXPECT_NEAR(tb_now_ms32() - began, peer_answers ? 0 : 3000, 10);
      EXPECT_EQ(ERROR_OF(send, fd, buffer), NET_EINVAL);
    });
  }
}

TEST_F(Sockets, APeerThatIsStuckBehindAClosedSocketIsReset) {
  const auto connection = Visit();
  connection->Send(noise(100'000));
  const int fd = Accept();
  board.RunFor(1s);
  board.Run([&] { socket_close(fd); });
  EXPECT_TRUE(board.RunUntil([&] { return connection->was_reset(); }, 1s));
  EXPECT_EQ(sockets_in_use(), 1);
}

// Each peer acknowledges the FIN and keeps its own end open, so its closed socket waits on it for ten
// minutes.
TEST_F(Sockets, WithoutAFreeRecordTheConnectionClosedFirstIsReset) {
  std::vector<sim::Host::Connection> visits;
  while (sockets_in_use() < MAX_SOCKETS) {
    visits.push_back(Visit());
    board.Run([&, fd = Accept()] { socket_close(fd); });
  }
  const auto latecomer = Visit();
  EXPECT_TRUE(latecomer->established());
  board.Run([] { EXPECT_EQ(socket(), 1); }, 1s);
  for (size_t n = 0; n < visits.size(); ++n) EXPECT_EQ(visits[n]->was_reset(), n < 2) << n;
  EXPECT_EQ(sockets_in_use(), MAX_SOCKETS);
}

// A listener and 30 open connections hold the descriptors; one more waits to be accepted.
TEST_F(Sockets, SocketWaitsForARecordWhileEveryConnectionIsOpen) {
  std::vector<sim::Host::Connection> visits;
  std::vector<int> fds;
  while (sockets_in_use() < MAX_SOCKETS - 1) {
    visits.push_back(Visit());
    fds.push_back(Accept());
  }
  visits.push_back(Visit());
  ASSERT_EQ(sockets_in_use(), MAX_SOCKETS);
  const auto opened = board.Spawn([] { EXPECT_EQ(socket(), MAX_SOCKETS - 1); });
  board.RunFor(1s);
  EXPECT_FALSE(*opened);
  board.Run([&] { socket_close(fds[7]); });
  board.Settle();
  EXPECT_TRUE(*opened);
  EXPECT_TRUE(visits[7]->was_reset());
  EXPECT_FALSE(visits.back()->was_reset());
}

TEST(SocketsBehindAGateway, ConnectFromTheAddressOfTheRoutesInterface) {
  constexpr in_addr FAR_AWAY = make_address(172, 20, 1, 1);
  NetBoard board([] { netcfg_set_gateway("10.10.0.50"); });
  board.Run(
      [] {
        const u32 began = tb_now_ms32();
        EXPECT_EQ(ERROR_OF(connect, socket(), {FAR_AWAY, 80}), NET_ETIMEDOUT);
        EXPECT_NEAR(tb_now_ms32() - began, 75'000, 600);
      },
      80s);
  const std::vector<TcpSegment> syns = board.wire.TakeSegments();
  ASSERT_THAT(syns, testing::SizeIs(4));  // At 0, 6, 18 and 42 s.
  EXPECT_EQ(syns[0].from.address, CARD);
  EXPECT_EQ(syns[0].options, (Bytes{2, 4, 2, 0}));
}

}  // namespace
}  // namespace zmx::test
