// A client that has the card talk to it and never reads keeps what its service gives one client: telnet's
// session until the next client takes it over, at once; FTP's until the session's own limit, while newcomers
// are turned away. It is not reset for reading nothing.
#include <gtest/gtest.h>

#include "sim/peers/host.h"
#include "sim/peers/tcp_connection.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

constexpr u16 FTP = 21;
constexpr u16 TELNET = 23;
constexpr sim::Time LOGIN_LIMIT = 60s;

struct Door {
  u16 port;
  std::string keys;      // Each has the server answer with more than it was sent.
  std::string greeting;  // For a newcomer while the stranger holds the door.
  std::string later;     // For a newcomer once the stranger's session has ended.
};

TEST(NeverReads, AClientThatNeverReadsKeepsOnlyWhatItsServiceGivesOneClient) {
  Frame frame = Frame::Started();
  const Door doors[] = {
      {TELNET, "\r", "Hit Ctrl-D to end session.", "Hit Ctrl-D to end session."},
      {FTP, "HELP\r\n", "420 ", "220 "},
  };
  for (const Door& door : doors) {
    SCOPED_TRACE(door.port);
    const sim::Time connected = frame.now();
    Client stranger = frame.Connect(frame.top(), door.port, frame.host(99));
    stranger.connection().StallReading(true);
    for (int n = 0; n < 400; ++n) {
      stranger.Send(door.keys);
      frame.RunFor(20ms);
    }

    Client next = frame.Connect(frame.top(), door.port, frame.host(98));
    EXPECT_NE(next.ReadThrough(door.greeting, 2s), "");
    next.connection().Close();
    frame.RunFor(std::max<sim::Time>(connected + LOGIN_LIMIT - frame.now(), 0s) + 1s);
    Client last = frame.Connect(frame.top(), door.port, frame.host(97));
    EXPECT_NE(last.ReadThrough(door.later, 2s), "");
    EXPECT_FALSE(stranger.connection().was_reset());
    if (door.port == FTP) last.Send("QUIT\r\n");
    last.connection().Close();
    frame.RunFor(1s);
  }
}

}  // namespace
}  // namespace zmx::test
