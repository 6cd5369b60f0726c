// A client that opens connection after connection and closes none: each new one replaces the last, or is
// turned away, and the card's closed ends wait on a peer that never answers with its own FIN. No port may go
// deaf.
#include <gtest/gtest.h>

#include "sim/peers/host.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

constexpr int CONNECTIONS = 200;
constexpr u16 FTP = 21;
constexpr u16 TELNET = 23;
constexpr u16 CORE_TALVEX = 25;

void Abandon(Frame& frame, u16 port) {
  for (int n = 0; n < CONNECTIONS; ++n) {
    const auto connection = frame.host().Connect({sim::controller_address(Slot::TOP), port});
    frame.RunUntil([&] { return connection->established() || connection->was_reset(); }, 1s);
  }
}

// Each must answer within a client's usual patience.
void ExpectEveryPortAnswers(Frame& frame, const std::vector<u16>& talvex_ports) {
  for (const u16 port : talvex_ports) EXPECT_EQ(frame.Connect(frame.top(), port).Ask(".#01"), ".A") << port;
  EXPECT_NE(frame.Connect(frame.top(), TELNET).ReadThrough("Hit Ctrl-D to end session."), "");
  Client ftp = frame.Connect(frame.top(), FTP);
  ftp.SetLineEnd("\r\n");
  const std::string answer = ftp.ReadLine();
  EXPECT_TRUE(answer.starts_with("220") || answer.starts_with("420 host 10.10.0.250 port ")) << answer;
}

void AbandonEveryPortInTurn(Frame& frame, const std::vector<u16>& talvex_ports) {
  std::vector<u16> ports = talvex_ports;
  ports.insert(ports.end(), {TELNET, FTP});
  for (const u16 port : ports) {
    SCOPED_TRACE(port);
    Abandon(frame, port);
    ExpectEveryPortAnswers(frame, talvex_ports);
  }
}

// Connections that come faster than the console can greet them fill its queue, and one that comes while the
// queue is full is lost, though its peer takes itself for connected. The last that comes is the one to greet.
TEST(AbandonedConnections, LeaveTheConsoleGreetingTheNextClientAtOnce) {
  Studio studio;
  Abandon(studio, TELNET);
  EXPECT_NE(studio.Connect(studio.top(), TELNET).ReadThrough("Hit Ctrl-D to end session."), "");
}

TEST(AbandonedConnections, LeaveEveryPortOfASlaveAnswering) {
  Frame frame = Frame::Started(one_controller());
  AbandonEveryPortInTurn(frame, {3737, 3738});
}

TEST(AbandonedConnections, LeaveEveryPortOfAMasterAnswering) {
  Studio studio;
  AbandonEveryPortInTurn(studio, {3737, 3738, CORE_TALVEX});
}

}  // namespace
}  // namespace zmx::test
