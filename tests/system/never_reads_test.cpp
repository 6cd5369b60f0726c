// A client that has the card talk to it and never reads keeps what its service gives one client: telnet's
// session until the next client takes it over, at once; FTP's until the session's own limit, while newcomers
// are turned away. Its control connection is not reset for reading nothing.
#include <gtest/gtest.h>

#include "sim/peers/host.h"
#include "sim/peers/tcp_connection.h"
#include "tests/support/frame.h"
#include "tests/support/ftp_client.h"
#include "tests/support/noise.h"
#include "tests/system/watcher.h"

namespace zmx::test {
namespace {

constexpr sim::Time LOGIN_LIMIT = 60s;
constexpr sim::Time IDLE_LIMIT = 180s;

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

// A download that a logged-in client asks for and never reads, from a window of 1 KB that its kernel keeps
// answering for, ends once it has taken nothing for the limit, and so does its session. Meanwhile every
// newcomer to FTP hears who is served, and every other service serves the watcher throughout.
TEST(NeverReads, ADownloadThatNobodyReadsHoldsFtpOnlyForTheSessionsLimit) {
  zmx::test::Setup setup;
  setup.prepare = [](Slot /*slot*/, sim::Memories& memories) { FtpClient::Provision(memories); };
  Frame frame = Frame::Started(setup);
  Watcher watcher(frame, false);
  watcher.Begin();
  watcher.Hold({FTP});
  frame.RunFor(PATIENCE);  // The watcher's last visit ends.

  FtpClient ftp(frame);
  ASSERT_TRUE(ftp.LogIn());
  ASSERT_EQ(ftp.Upload("long", noise(400'000)), "226 Transfer complete.");
  const sim::Host::Connection data = ftp.OpenData();
  data->SetWindow(1024);
  data->StallReading(true);
  ASSERT_EQ(ftp.Ask("RETR long"), "150 Opening passive data connection.");
  const sim::Time asked = frame.now();
  bool served = true;
  watcher.LetFtpRefuseWhile([&] { return served; });
  watcher.Hold({});

  EXPECT_EQ(ftp.Reply(IDLE_LIMIT + PATIENCE), "451 Requested file action aborted, internal error 5.");
  EXPECT_TRUE(data->was_reset());
  EXPECT_LE(frame.now() - asked, IDLE_LIMIT + PATIENCE);
  EXPECT_EQ(ftp.Reply(PATIENCE), "223 Inactivity timeout, closing connection");
  frame.RunFor(PATIENCE);
  served = false;
  EXPECT_GE(watcher.ftp_refusals(), 150);
  frame.RunFor(BETWEEN_VISITS + PATIENCE);
  EXPECT_EQ(watcher.Misses(), "");
}

}  // namespace
}  // namespace zmx::test
