// A stranger on the rear uplink holds one service in each of four ways in turn, having asked for far more
// than its window takes: it never reads; it acknowledges nothing while its window stays open, large or small;
// it acknowledges a little every 0.9 s; it ends its stream and vanishes. Meanwhile the watcher is served by
// every other service, and a newcomer to the same one as that service allows: telnet's at once, a core port's
// once the stranger has ended its stream (while it stays, the port is its own), FTP's once the stranger's
// session reaches its own limit.
#include <gtest/gtest.h>

#include "sim/peers/tcp_connection.h"
#include "tests/support/ftp_client.h"
#include "tests/system/syscon/studio.h"
#include "tests/system/watcher.h"

namespace zmx::test {
namespace {

struct Way {
  const char* name;
  size_t window = 32768;
  bool deaf = false;             // Once its requests are acknowledged it hears nothing, and so sends nothing.
  size_t reads_every_900ms = 0;  // Else it reads nothing, so that its window closes.
  bool ends = false;             // It sends its FIN at once after its requests, then nothing ever again.
};

const Way WAYS[] = {
    {.name = "never reads"},
    {.name = "acknowledges nothing, at a window of 64 KB", .window = 65535, .deaf = true},
    {.name = "acknowledges nothing, at a window of 1 KB", .window = 1024, .deaf = true},
    {.name = "acknowledges a little every 0.9 s", .reads_every_900ms = 100},
    {.name = "asks for much, sends its FIN and vanishes", .ends = true},
};

// The stranger's connection, from the address of the machine behind the uplink, held in one way. It lets go
// of its connection when it goes out of scope.
class Stranger {
 public:
  Stranger(Frame& frame, sim::TcpConnection& connection, const Way& way)
      : frame_(frame), connection_(connection), way_(way), reading_(frame.engine(), [this] { Read(); }) {
    connection_.SetWindow(way.window);
    connection_.StallReading(!way.deaf);
    if (way.reads_every_900ms > 0) reading_.After(READING);
  }
  ~Stranger() {
    reading_.Cancel();
    if (!way_.ends) connection_.Abort();
    frame_.host().Mute(false);
  }

  void Ask(std::string_view requests) {
    connection_.Send(requests);
    if (way_.ends) {
      connection_.Close();
      connection_.Vanish();
    } else if (way_.deaf) {
      frame_.RunFor(500ms);
      ASSERT_EQ(connection_.unacknowledged(), 0u) << "it would go on sending its requests";
      frame_.host().Mute(true);
    }
  }
  // Its FIN; a deaf one still hears nothing.
  void End() {
    if (!way_.ends) connection_.Close();
  }

  sim::TcpConnection& connection() { return connection_; }

 private:
  static constexpr sim::Time READING = 900ms;

  void Read() {
    connection_.ReadSome(way_.reads_every_900ms);
    reading_.After(READING);
  }

  Frame& frame_;
  sim::TcpConnection& connection_;
  const Way& way_;
  sim::Timer reading_;
};

std::string repeated(std::string_view request, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) text += request;
  return text;
}

// Each key asks for the menu drawn afresh. Telnet gives the stuck session to the next client at once.
void hold_telnet(Frame& frame, Watcher& watcher, const Way& way, u16 /*port*/) {
  watcher.Hold({TELNET});
  frame.RunFor(PATIENCE);  // The watcher's last visit ends, or the stranger would not be served.
  Client client = frame.Connect(frame.top(), TELNET, frame.host());
  Stranger stranger(frame, client.connection(), way);
  stranger.Ask(repeated("\r", 1200));
  frame.RunFor(5s);  // Its session is stuck by now.
  watcher.Hold({});
  frame.RunFor(BETWEEN_VISITS + PATIENCE);
  if (!way.deaf && !way.ends) {
    EXPECT_FALSE(stranger.connection().was_reset());
  }
}

// A core port keeps its client for as long as it stays, and lets go once it has ended its stream.
void hold_core_port(Frame& frame, Watcher& watcher, const Way& way, u16 port) {
  watcher.Hold({port});
  frame.RunFor(PATIENCE);
  Client client = frame.Connect(frame.top(), port, frame.host());
  Stranger stranger(frame, client.connection(), way);
  stranger.Ask(repeated(".IVA1-1732\r", 12));
  if (!way.ends) {
    frame.RunFor(10s);
    const sim::Host::Connection refused =
        frame.host(NEWCOMER).Connect({sim::controller_address(Slot::TOP), port});
    refused->Send(".#01\r");
    frame.RunFor(PATIENCE);
    EXPECT_TRUE(refused->ended() && !has_line(refused->received(), ".A")) << "the port was not kept for it";
    stranger.End();
  }
  // A newcomer from another address, in the moment of the FIN.
  const sim::Time ended = frame.now();
  Client newcomer = frame.Connect(frame.top(), port, frame.host(NEWCOMER));
  newcomer.SendLine(".#01");
  EXPECT_NE(newcomer.ReadThrough(".A\r", PATIENCE), "") << "the newcomer was not answered";
  newcomer.connection().Close();
  EXPECT_LE(frame.now() - ended, PATIENCE);
  frame.RunFor(500ms);
  watcher.Hold({});
}

// FTP has one session at a time, and turns newcomers away until the stranger's ends at its own limit: a
// minute from the connection to log in, and 180 s from the client's last command after.
void hold_ftp(Frame& frame, Watcher& watcher, const Way& way, bool logged_in) {
  constexpr sim::Time LOGIN_LIMIT = 60s;
  constexpr sim::Time IDLE_LIMIT = 180s;
  constexpr sim::Time LOOK = 1s;  // The second that the server takes to look in.
  watcher.Hold({FTP});
  frame.RunFor(PATIENCE);
  const sim::Time connected = frame.now();
  FtpClient ftp(frame);
  ASSERT_EQ(ftp.greeting(), "220 Type QUOTE HELP for information.");
  if (logged_in) {
    ASSERT_TRUE(ftp.LogIn());
  }
  Stranger stranger(frame, ftp.control().connection(), way);
  const sim::Time asked = frame.now();
  stranger.Ask(repeated("HELP\r\n", 1200));
  const sim::Time limit = (logged_in ? asked + IDLE_LIMIT : connected + LOGIN_LIMIT) + LOOK;
  watcher.LetFtpRefuseWhile([&] { return frame.now() <= limit; });
  watcher.Hold({});
  frame.RunFor(limit - frame.now() + BETWEEN_VISITS + PATIENCE);
  watcher.LetFtpRefuseWhile([] { return false; });
  if (!way.ends) {
    EXPECT_GT(watcher.ftp_refusals(), 0) << "it never held FTP";
  }

  if (way.reads_every_900ms == 0) return;
  // Then it reads all that it is still sent, and finds the end of the stream: the session was not reset.
  sim::TcpConnection& connection = stranger.connection();
  connection.StallReading(false);
  frame.RunFor(5s);
  EXPECT_TRUE(connection.peer_closed());
  EXPECT_FALSE(connection.was_reset());
}

void hold_ftp_before_login(Frame& frame, Watcher& watcher, const Way& way, u16 /*port*/) {
  hold_ftp(frame, watcher, way, false);
}
void hold_ftp_after_login(Frame& frame, Watcher& watcher, const Way& way, u16 /*port*/) {
  hold_ftp(frame, watcher, way, true);
}

struct Door {
  const char* name;
  bool master;
  void (*hold)(Frame& frame, Watcher& watcher, const Way& way, u16 port);
  u16 port = 0;
};

void PrintTo(const Door& door, std::ostream* out) { *out << door.name; }

const Door DOORS[] = {
    {"Slave_Telnet", false, hold_telnet},
    {"Slave_FtpBeforeLogin", false, hold_ftp_before_login},
    {"Slave_FtpAfterLogin", false, hold_ftp_after_login},
    {"Master_Telnet", true, hold_telnet},
    {"Master_FtpBeforeLogin", true, hold_ftp_before_login},
    {"Master_FtpAfterLogin", true, hold_ftp_after_login},
    {"Master_CorePort25", true, hold_core_port, 25},
    {"Master_CorePort4000", true, hold_core_port, 4000},
    {"Master_CorePort4001", true, hold_core_port, 4001},
    {"Master_CorePort4002", true, hold_core_port, 4002},
    {"Master_CorePort4003", true, hold_core_port, 4003},
};

void hold_in_each_way(Frame& frame, const Door& door) {
  Watcher watcher(frame, door.master);
  for (const Way& way : WAYS) {
    SCOPED_TRACE(way.name);
    watcher.Begin();
    door.hold(frame, watcher, way, door.port);
    frame.RunFor(PATIENCE);  // The last visits end.
    EXPECT_EQ(watcher.Misses(), "");
  }
}

Setup with_ftp_login(Setup setup) {
  setup.prepare = [](Slot /*slot*/, sim::Memories& memories) { FtpClient::Provision(memories); };
  return setup;
}

class AStrangerHolding : public testing::TestWithParam<Door> {};

TEST_P(AStrangerHolding, OneServiceInAnyWayKeepsNobodyFromAnotherNorFromItBeyondItsLimit) {
  if (GetParam().master) {
    Studio studio(with_ftp_login(master()));
    hold_in_each_way(studio, GetParam());
  } else {
    Frame frame = Frame::Started(with_ftp_login({}));
    hold_in_each_way(frame, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(EachDoor, AStrangerHolding, testing::ValuesIn(DOORS),
                         [](const testing::TestParamInfo<Door>& door) { return door.param.name; });

}  // namespace
}  // namespace zmx::test
