// The TCP ports alone, in the moments that a running core passes too quickly to be caught in.
#include <gtest/gtest.h>

#include <vector>

#include "arch/cpu.h"
#include "base/bytes.h"
#include "sim/peers/host.h"
#include "syscon/ports/client_socket.h"
#include "syscon/ports/server_socket.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

constexpr u16 PORT = 4000;

class TcpPorts : public testing::Test {
 protected:
  TcpPorts() {
    StartNetwork(board);
    board.Run([&] {
      CPlatformServices::Init();
      client.InitResources();
      listener.SetServerPort(PORT);
      for (CServerSocket& server : servers) {
        server.InitResources();
        server.Init(PORT);
        listener.AddClient(&server);
      }
      listener.Start();
    });
  }

  sim::Host::Connection Visit(u8 host = 250, sim::Time wait = 200ms) {
    sim::Host::Connection connection = board.host(host).Connect({sim::controller_address(Slot::TOP), PORT});
    board.RunFor(wait);
    return connection;
  }

  // What reaches the peer when the port sends "hello".
  std::string Greeting(IStreamPortIO& port, sim::TcpConnection& peer) {
    board.Run([&] { port.Send(bytes_of("hello")); });
    board.RunFor(50ms);
    return peer.Take();
  }

  CAcceptServer listener;
  std::array<CServerSocket, 2> servers;
  CClientSocket client;
  Board board;
};

TEST_F(TcpPorts, APeerReturnsToItsOwnSocketAndTheOthersTakeWhatIsFree) {
  const auto first = Visit();
  const auto again = Visit();
  EXPECT_TRUE(first->ended());
  EXPECT_TRUE(servers[1].IsFree());

  const auto second = Visit(251);
  EXPECT_TRUE(Visit(252)->ended());
  EXPECT_EQ(Greeting(servers[0], *again), "hello");
  EXPECT_EQ(Greeting(servers[1], *second), "hello");
}

// Each is handed over as soon as its socket takes it, so the next one waits for nothing.
TEST_F(TcpPorts, HandsEachConnectionOverAtOnce) {
  const auto first = Visit(250, 2ms);
  const auto second = Visit(251, 2ms);
  EXPECT_TRUE(servers[0].IsConnected());
  EXPECT_TRUE(servers[1].IsConnected());
}

TEST_F(TcpPorts, AConnectionThatWasResetWhileItWaitedDisplacesNobody) {
  const auto live = Visit();

  // A thread above the ports keeps the accept thread from running, and the network's, of its priority, takes
  // turns with it: connections come and wait.
  constexpr int ABOVE_THE_PORTS = 18;
  board.Spawn([] { cpu::spin(20'000 * cpu::SPIN_TURNS_PER_US); }, ABOVE_THE_PORTS);
  const auto other = Visit(251, 2ms);
  const auto impatient = Visit(250, 2ms);
  ASSERT_TRUE(impatient->established());
  impatient->Abort();
  board.RunFor(200ms);
  EXPECT_EQ(Greeting(servers[0], *live), "hello");
  EXPECT_EQ(Greeting(servers[1], *other), "hello");
}

// A line that waited behind another's send to a peer that stopped reading was meant for that peer: when a
// newcomer takes its place, the line reaches nobody, even once the port's user has taken notice of it.
TEST_F(TcpPorts, ALineForAPeerThatLeftIsNotGivenToTheNext) {
  constexpr int LEAST_URGENT = 31;
  const auto stalled = Visit();
  stalled->StallReading(true);
  CServerSocket& port = servers[0];
  board.Run([&] { port.CheckNewConnection(); });
  static const std::vector<u8> answers(256 * 1024, 'A');  // More than the peer and the socket hold.
  board.Spawn([&] { port.Send(answers); });
  board.Spawn([&] { port.Send(bytes_of("stale")); }, LEAST_URGENT);
  board.RunFor(100ms);

  // The user looks for a new peer all the time, so that it notices before the waiting line is sent.
  bool noticed = false;
  board.Spawn(
      [&] {
        while (!port.CheckNewConnection()) cpu::spin(100 * cpu::SPIN_TURNS_PER_US);
        noticed = true;
      },
      LEAST_URGENT - 1);
  const auto newcomer = Visit();
  ASSERT_TRUE(noticed);
  EXPECT_TRUE(stalled->ended());
  EXPECT_EQ(Greeting(port, *newcomer), "hello");
}

TEST_F(TcpPorts, AClientDropsAConnectionThatIsNoLongerWanted) {
  const Board::Job changes[] = {[&] { client.Shutdown(); },
                                [&] { client.Init(sim::HOST_ADDRESS, PORT + 1); }};
  sim::Host& server = board.host();
  server.Listen(PORT);
  for (const Board::Job& change : changes) {
    server.Mute(true);
    board.Run([&] { client.Init(sim::HOST_ADDRESS, PORT); });
    board.RunFor(500ms);
    board.Run(change);
    server.Mute(false);
    board.RunFor(30s);

    const sim::Host::Connection late = server.Accept(PORT);
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->ended());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(server.Accept(PORT));
  }
}

}  // namespace
}  // namespace zmx::test
