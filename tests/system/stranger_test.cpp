// A stranger on the rear uplink, at the address of the machine behind it, holds each door of the frame in
// turn as a hostile host would: half-open connections over every listener, a client that never reads while
// the card has plenty to send it (it keeps what its service gives one client, and no more), an FTP client
// that never logs in. Meanwhile a watcher from another address
// comes every second as a new client of each service that nobody holds, and must be served within a client's
// usual patience. In master mode, takes and tallies of honest clients go on while a core port is held.
#include <gtest/gtest.h>

#include "sim/peers/tcp_connection.h"
#include "tests/support/ftp_client.h"
#include "tests/system/forged_syn.h"
#include "tests/system/syscon/studio.h"
#include "tests/system/watcher.h"

namespace zmx::test {
namespace {

struct Scene {
  Frame& frame;
  bool master;
  Watcher& watcher;
};

// Door 1: SYNs from addresses that nobody answers for, over every listener, renewed faster than the card
// gives them up. Each holds a socket record until the oldest gives way to a newcomer. They come a few
// milliseconds apart: more of them than the card has records, all within the round trip of an honest
// handshake, would still make that one give way.
void hold_half_open_connections(Scene& scene) {
  constexpr int HALF_OPEN = 200;
  constexpr sim::Time RENEWAL = 10s;
  constexpr sim::Time FLOOD = 120s;
  constexpr sim::Time APART = 5ms;
  const std::vector<u16>& listeners = scene.master ? MASTER_LISTENERS : SLAVE_LISTENERS;
  u16 next_port = 20000;
  for (sim::Time flooded = 0s; flooded < FLOOD; flooded += RENEWAL) {
    for (int n = 0; n < HALF_OPEN; ++n) {
      send_forged_syn(scene.frame, listeners, n, next_port++);
      scene.frame.RunFor(APART);
    }
    scene.frame.RunFor(RENEWAL - HALF_OPEN * APART);
  }
}

// Door 2 on telnet: it types at the menu, each key asking for the menu drawn afresh, and never reads, until
// the card has more for it than its window and the card's ring hold. Its session stays until the watcher
// comes, who takes it over at once.
void hold_telnet_unread(Scene& scene) {
  constexpr int KEYS = 500;  // Far more drawing than fits, at the console's pace.
  Frame& frame = scene.frame;
  scene.watcher.Hold({TELNET});
  frame.RunFor(PATIENCE);  // The watcher's last visit ends.
  Client stranger = frame.Connect(frame.top(), TELNET, frame.host());
  stranger.connection().StallReading(true);
  for (int n = 0; n < KEYS; ++n) {
    stranger.Send("\r");
    frame.RunFor(20ms);
  }
  scene.watcher.Hold({});
  frame.RunFor(BETWEEN_VISITS + PATIENCE);
  EXPECT_FALSE(stranger.connection().was_reset());
}

// Each output from 1 gets its own source, so that no tally can be taken for another.
int source_of(int take, u16 round) { return (take * 7 + round % 100) % 576 + 1; }

std::string tally(int output, int source) {
  char line[16];
  std::snprintf(line, sizeof line, ".UV%03d,%03d", output, source);
  return line;
}

// Door 2 on a core port: it asks for much and never reads, while another port makes about 100 KB of
// tallies flow to it. An honest client's burst of takes on another port reaches the cards and is tallied
// on every other connected port; one port stays free for the watcher.
void hold_core_port_unread(Scene& scene, u16 stalled_port) {
  constexpr int BURST = 200;
  Frame& frame = scene.frame;
  SCOPED_TRACE("core port " + std::to_string(stalled_port));
  const u16 honest_port = stalled_port == CORE_TALVEX ? 4000 : CORE_TALVEX;
  std::vector<u16> others;
  for (const u16 port : CORE_PORTS)
    if (port != stalled_port && port != honest_port) others.push_back(port);
  std::rotate(others.begin(), others.begin() + stalled_port % others.size(), others.end());
  others.pop_back();  // Free, for the watcher.
  std::vector<u16> held = others;
  held.insert(held.end(), {stalled_port, honest_port});
  scene.watcher.Hold(held);
  frame.RunFor(PATIENCE);  // The watcher's last visits to them end.

  Client stranger = frame.Connect(frame.top(), stalled_port, frame.host());
  stranger.connection().StallReading(true);
  for (int n = 0; n < 12; ++n) stranger.SendLine(".IVA1-1732");

  sim::Host& honest_host = frame.host(HONEST);
  std::vector<Client> listeners;
  for (const u16 port : others) listeners.push_back(frame.Connect(frame.top(), port, honest_host));
  Client& maker = listeners.back();
  for (int n = 1; n <= 4; ++n)
    maker.SendLine(".MV1-576," + std::to_string(n) + "\r.MA1-1732," + std::to_string(n));
  frame.RunFor(500ms);
  for (Client& listener : listeners) listener.ReadAll();

  Client honest = frame.Connect(frame.top(), honest_port, honest_host);
  for (int take = 1; take <= BURST; ++take)
    honest.SendLine(".SV" + std::to_string(take) + "," + std::to_string(source_of(take, stalled_port)));
  frame.RunFor(10s);

  for (int take = 1; take <= BURST; ++take)
    ASSERT_EQ(frame.InputAt(take), source_of(take, stalled_port)) << take;
  for (Client& listener : listeners) {
    const std::string heard = listener.ReadAll();
    for (int take = 1; take <= BURST; ++take)
      ASSERT_NE(heard.find(tally(take, source_of(take, stalled_port))), std::string::npos)
          << take << " on " << listener.connection().remote().port;
  }
  const std::string answered = honest.ReadAll();
  for (int take = 1; take <= BURST; ++take)
    ASSERT_NE(answered.find(tally(take, source_of(take, stalled_port))), std::string::npos)
        << take << " answered";
  Client& asker = listeners.front();
  asker.SendLine(".IV1-" + std::to_string(BURST));
  const Lines answers = asker.ReadLines();
  ASSERT_EQ(answers.size(), static_cast<size_t>(BURST));
  for (int take = 1; take <= BURST; ++take) {
    char answer[16];
    std::snprintf(answer, sizeof answer, ".AV%03d,%03d", take, *frame.InputAt(take));
    ASSERT_EQ(answers[take - 1], answer);
  }

  // It keeps its port while it stays, and gives it up with its end of the stream.
  EXPECT_FALSE(stranger.connection().was_reset());
  stranger.connection().Close();
  // The newcomer may hear the tallies that the port still owed, but none of the stranger's answers.
  Client newcomer = frame.Connect(frame.top(), stalled_port, frame.host(NEWCOMER));
  newcomer.SendLine(".#01");
  const std::string heard = newcomer.ReadThrough(".A\r", PATIENCE);
  EXPECT_FALSE(heard.empty()) << "the newcomer was not answered";
  for (size_t begin = 0, end = 0; (end = heard.find('\r', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = heard.substr(begin, end - begin);
    EXPECT_TRUE(line.starts_with(".U") || line == ".A") << "the newcomer heard " << line;
  }
  // Each port is free again for the next round's stranger.
  newcomer.connection().Close();
  honest.connection().Close();
  for (Client& listener : listeners) listener.connection().Close();
  frame.RunFor(1s);
  scene.watcher.Hold({});
}

// Door 2 on FTP: it asks for help again and again and never reads. It keeps the session until the session's
// own limit, and meanwhile the watcher is turned away.
void hold_ftp_unread(Scene& scene) {
  constexpr sim::Time LOGIN_LIMIT = 61s;  // A minute from the connection, and the second the server looks in.
  Frame& frame = scene.frame;
  scene.watcher.Hold({FTP});
  frame.RunFor(PATIENCE);  // The watcher's last visit ends, so that the stranger is served.
  const sim::Time connected = frame.now();
  Client stranger = frame.Connect(frame.top(), FTP, frame.host());
  ASSERT_NE(stranger.ReadThrough("220 Type QUOTE HELP for information.\r\n"), "");
  scene.watcher.LetFtpRefuseWhile([&] { return frame.now() - connected <= LOGIN_LIMIT; });
  scene.watcher.Hold({});
  stranger.connection().StallReading(true);
  for (int n = 0; n < 1000; ++n) stranger.Send("HELP\r\n");
  frame.RunFor(LOGIN_LIMIT + PATIENCE);
  scene.watcher.LetFtpRefuseWhile([] { return false; });
}

void hold_unread(Scene& scene) {
  hold_telnet_unread(scene);
  hold_ftp_unread(scene);
  if (scene.master) {
    for (const u16 port : CORE_PORTS) hold_core_port_unread(scene, port);
  }
}

// Door 3: an FTP client that never logs in, and speaks now and then so that silence does not end it.
void hold_ftp_without_login(Scene& scene) {
  constexpr sim::Time NOOP_EVERY = 150s;
  constexpr sim::Time HELD = 10min;
  constexpr sim::Time LOGIN_LIMIT = 61s;  // A minute from the connection, and the second the server looks in.
  Frame& frame = scene.frame;
  scene.watcher.Hold({FTP});
  frame.RunFor(PATIENCE);  // The watcher's last visit ends, so that the stranger is served.
  FtpClient stranger(frame);
  ASSERT_EQ(stranger.greeting(), "220 Type QUOTE HELP for information.");
  const sim::Time connected = frame.now();
  scene.watcher.Hold({});
  scene.watcher.LetFtpRefuseWhile([&] { return frame.now() - connected <= LOGIN_LIMIT; });
  for (sim::Time held = 0s; held < HELD; held += NOOP_EVERY) {
    if (!stranger.control().connection().ended()) stranger.control().SendLine("NOOP");
    frame.RunFor(NOOP_EVERY);
  }
  EXPECT_TRUE(has_line(stranger.control().connection().received(),
                       "421 No login within a minute, closing connection."))
      << stranger.control().connection().received();
  EXPECT_TRUE(stranger.control().connection().ended());
  scene.watcher.LetFtpRefuseWhile([] { return false; });
}

struct Door {
  const char* name;
  void (*hold)(Scene& scene);
};

const Door DOORS[] = {
    {"half-open connections over every listener", hold_half_open_connections},
    {"a client that never reads", hold_unread},
    {"an FTP client that never logs in", hold_ftp_without_login},
};

void hold_each_door(Frame& frame, bool master) {
  Watcher watcher(frame, master);
  for (const Door& door : DOORS) {
    SCOPED_TRACE(door.name);
    watcher.Begin();
    Scene scene{frame, master, watcher};
    door.hold(scene);
    frame.RunFor(PATIENCE);  // The last visits end.
    EXPECT_EQ(watcher.Misses(), "");
  }
}

TEST(Stranger, OnTheRearUplinkHoldsNoDoorOfASlave) {
  Frame frame = Frame::Started();
  hold_each_door(frame, false);
}

TEST(Stranger, OnTheRearUplinkHoldsNoDoorOfAMaster) {
  Studio studio;
  hold_each_door(studio, true);
}

}  // namespace
}  // namespace zmx::test
