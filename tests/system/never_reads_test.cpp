// A client that has the card talk to it and never reads: its connection is reset soon after its window has
// closed, and the next client is served as if it had never been there.
#include <gtest/gtest.h>

#include "sim/peers/host.h"
#include "sim/peers/tcp_connection.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

constexpr u16 FTP = 21;
constexpr u16 TELNET = 23;

struct Door {
  u16 port;
  std::string keys;  // Each has the server answer with more than it was sent.
  std::string greeting;
};

TEST(NeverReads, AClientThatNeverReadsIsEndedAndTheNextOneServed) {
  Frame frame = Frame::Started();
  const Door doors[] = {
      {TELNET, "\r", "Hit Ctrl-D to end session."},
      {FTP, "HELP\r\n", "220 "},
  };
  for (const Door& door : doors) {
    SCOPED_TRACE(door.port);
    Client stranger = frame.Connect(frame.top(), door.port, frame.host(99));
    stranger.connection().StallReading(true);
    for (int n = 0; n < 400 && !stranger.connection().ended(); ++n) {
      stranger.Send(door.keys);
      frame.RunFor(20ms);
    }

    Client next = frame.Connect(frame.top(), door.port, frame.host(98));
    EXPECT_NE(next.ReadThrough(door.greeting, 2s), "");
    EXPECT_TRUE(stranger.connection().was_reset());
    next.connection().Close();
    frame.RunFor(1s);
  }
}

}  // namespace
}  // namespace zmx::test
