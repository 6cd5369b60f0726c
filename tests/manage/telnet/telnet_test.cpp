/*
 * Runs the telnet console server on a simulated board and checks what passes between its clients
 * on port 23 and the console, in both directions. The fixture starts the network and then the
 * server; its connect helper takes the banner off, so later reads see only console output. Keys
 * from clients and from the serial port end up in one console input, which the tests drain as a
 * menu would. One client holds the console at a time: a newcomer puts a hand-over mark ahead of
 * its keys and ends the session before it. Time is simulated, so the tests run the board to let
 * data arrive.
 */
#include <gtest/gtest.h>

#include "base/assert.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "manage/telnet/telnet_console.h"
#include "sim/peers/tcp_connection.h"
#include "tests/support/board.h"
#include "tests/support/network.h"
#include "tests/support/slow_reader.h"

namespace zmx::test {
namespace {

// Has to stand before the banner, which is built from it when the program starts.
const std::string RULE = std::string(26, '-') + "\r\n";
// Three telnet commands come before the text: DO suppress go-ahead, WILL echo and WILL suppress
// go-ahead.
const std::string BANNER =
    "\xFF\xFD\x03\xFF\xFB\x01\xFF\xFB\x03" + RULE + "Hit Ctrl-D to end session.\r\n" + RULE;
const std::string HANDED_OVER = "<handed over>";

class Telnet : public testing::Test {
 protected:
  static constexpr int PRIORITY = 25;  // The server's, and the menu's.

  Telnet() {
    StartNetwork(board);
    board.Run([] { telnet_console_init(PRIORITY); });
  }

  Client Connect() {
    Client client = board.Connect(board.top(), 23);
    EXPECT_EQ(client.ReadAll(), BANNER);
    return client;
  }

  // What the menu would read.
  std::string Keys() {
    // Gives what was just sent time to reach the board. Reading takes the keys away, so a second
    // call returns only newer ones.
    board.RunFor(500ms);
    std::string keys;
    board.Run([&] {
      while (condev_poll()) {
        const int key = condev_getc();
        keys += key == CONSOLE_HANDED_OVER ? HANDED_OVER : std::string(1, static_cast<char>(key));
      }
    });
    return keys;
  }

  // Returns as soon as the connection ends. Where it does not, the whole limit has passed, which
  // the tests also use to let time go by.
  bool Ends(Client& client, sim::Time limit = 1s) {
    return board.RunUntil([&] { return client.connection().ended(); }, limit);
  }

  Board board;
};

TEST_F(Telnet, SharesTheConsoleWithTheSerialPort) {
  // Output from before the connection is not replayed: the connect helper accepts the banner and
  // nothing else.
  board.Run([] { puts("before anyone listens"); });
  Client client = Connect();
  // Bytes that look like a telnet command reach the reader untouched.
  client.Send("1\xFF\xFD\r");
  EXPECT_EQ(Keys(), HANDED_OVER + "1\xFF\xFD\r");
  board.console().Type("x");
  EXPECT_EQ(Keys(), "x");

  std::string page;
  for (int line = 0; line < 100; ++line)
    page += "line " + std::to_string(line) + " of a page far longer than the ring\r\n";
  board.Run(
      [] {
        // Each \n printed here reaches the client as \r\n. The text is longer than the ring, so
        // the printing has to wait for the client rather than lose lines.
        for (int line = 0; line < 100; ++line) printf("line %d of a page far longer than the ring\n", line);
      },
      60s, PRIORITY);
  EXPECT_EQ(client.ReadAll(), page);
  EXPECT_TRUE(board.console().Contains("line 99"));
}

TEST_F(Telnet, DropsTheLaterBytesOfWhatItCannotKeepUpWith) {
  Client client = Connect();
  // The first 256 bytes are kept and the three after them dropped; new input never pushes out old.
  client.Send(std::string(256, 'a') + "bbb");
  EXPECT_EQ(Keys(), HANDED_OVER + std::string(256, 'a'));
  board.Run([] {
    const CriticalSection masked;  // As in an interrupt handler, where the hook must not wait.
    // Nothing can empty the ring while the section is held, so 256 characters fit and the last 44
    // are lost.
    for (int i = 0; i < 300; ++i) putchar(i < 256 ? 'a' : 'b');
  });
  EXPECT_EQ(client.ReadAll(), std::string(256, 'a'));
}

// But what it typed before Ctrl-D, in the same segment. The hand-over to it is not its own: it stays for the
// menu, which leaves whatever it was asking.
TEST_F(Telnet, NothingOfAClientOutlivesIt) {
  const struct {
    std::function<void(Client&)> end;
    // Keys still unread when a client closes or aborts go with it. Ctrl-D keeps those typed before
    // it, but "keys" after it is dropped.
    std::string keys;
    // False for an abort, where the client itself cut the connection and has no end to wait for.
    bool hears_the_end;
  } endings[] = {
      {[](Client& client) { client.Send("more\x04keys"); }, HANDED_OVER + "unreadmore", true},
      {[](Client& client) { client.connection().Close(); }, HANDED_OVER, true},
      {[](Client& client) { client.connection().Abort(); }, HANDED_OVER, false},
  };
  for (const auto& [end, keys, hears_the_end] : endings) {
    Client client = Connect();
    client.Send("unread");
    board.RunFor(500ms);
    end(client);
    EXPECT_EQ(Keys(), keys);
    if (hears_the_end) {
      EXPECT_TRUE(Ends(client)) << keys;
    }
  }
}

TEST_F(Telnet, ANewClientTakesOver) {
  Client first = Connect();
  first.Send("half a line");
  // Lets the keys arrive, so that they are really there to be discarded at the takeover.
  board.RunFor(500ms);
  Client second = Connect();
  EXPECT_TRUE(Ends(first));
  EXPECT_EQ(Keys(), HANDED_OVER);  // The first client's keys are gone.
  board.Run([] { puts("hello"); });
  EXPECT_EQ(second.ReadAll(), "hello\r\n");
  EXPECT_EQ(first.ReadAll(), "");
}

// The console prints on and on, far more than a client with a small window takes while it is not reading.
class Printer {
 public:
  // The task uses this object, so Stop must come before the object is destroyed.
  Printer(Board& board, int priority) {
    done_ = board.Spawn(
        [this] {
          for (int line = 0; printing_; ++line) {
            printf("line %d of what the console prints while nobody reads\n", line);
            // Leaves the other tasks time to run between lines.
            sleep_ms(1);
          }
        },
        priority);
  }
  void Stop(Board& board) {
    // The task sees the flag only at its next line, so the board runs on until it has ended, for 1
    // s at most.
    printing_ = false;
    board.RunUntil([&] { return *done_; }, 1s);
  }

 private:
  bool printing_ = true;
  std::shared_ptr<const bool> done_;
};

TEST_F(Telnet, KeepsASessionThroughAPauseAndACut) {
  for (const SlowReader& reader : SLOW_READERS) {
    // Only readers that pause and lose nothing are tried here.
    if (reader.pause == 0s || reader.loss > 0) continue;
    SCOPED_TRACE(reader.name);
    Client client = Connect();
    begin_reading_slowly(board, client.connection(), reader);
    client.connection().SetWindow(2048);
    for (int entry = 0; entry < 100; ++entry) client.Send("1\r");
    Printer printer(board, PRIORITY);
    read_slowly(board, client.connection(), reader, std::string::npos, 5s);
    printer.Stop(board);
    // The slow reader may have stopped in the middle of a pause; reading has to go on for the last
    // line to arrive.
    client.connection().StallReading(false);
    board.Run([] { puts("the end"); });
    EXPECT_NE(client.ReadThrough("the end\r\n"), "");
    EXPECT_FALSE(client.connection().ended());
  }
}

// A client that takes none of the console's output keeps its session until a newcomer comes, however it
// stops, and the newcomer takes over at once.
TEST_F(Telnet, ANewClientTakesOverFromOneThatIsStuck) {
  const std::function<void(sim::TcpConnection&)> ways[] = {
      [](sim::TcpConnection&) {},
      [](sim::TcpConnection& connection) { connection.Vanish(); },
      [](sim::TcpConnection& connection) { connection.SetWindow(4096); },
  };
  for (const auto& stop : ways) {
    Client stuck = Connect();
    stuck.connection().StallReading(true);
    stop(stuck.connection());
    Printer printer(board, PRIORITY);
    // Longer than the 45 s after which a quiet session ends, yet a stuck client with output
    // waiting must not be reset.
    board.RunFor(60s);
    EXPECT_FALSE(stuck.connection().was_reset());

    const sim::Time came = board.now();
    // Connected directly because the printer is still running: more than the banner may arrive,
    // which the fixture's helper would not accept.
    Client newcomer = board.Connect(board.top(), 23);
    EXPECT_NE(newcomer.ReadThrough("Hit Ctrl-D to end session.\r\n"), "");
    EXPECT_LE(board.now() - came, 2s);
    printer.Stop(board);
    board.Run([] { puts("for the newcomer"); });
    EXPECT_NE(newcomer.ReadThrough("for the newcomer\r\n"), "");
    newcomer.connection().Close();
    board.RunFor(1s);
  }
}

// Traffic in either direction starts the 45 s again. The key after 40 s and the output after
// another 40 s each do so; then 44 s are still too few, and 2 s more bring the end.
TEST_F(Telnet, EndsAfter45SecondsWithoutTrafficEitherWay) {
  Client client = Connect();
  EXPECT_FALSE(Ends(client, 40s));
  client.Send("x");
  EXPECT_FALSE(Ends(client, 40s));
  board.Run([] { puts("tick"); });
  EXPECT_FALSE(Ends(client, 44s));
  EXPECT_TRUE(Ends(client, 2s));
}

TEST_F(Telnet, APanicIsPrintedWholeWhileAClientListens) {
  // Held only so that a session is open when the panic prints.
  const Client client = Connect();
  const std::string report = board.RunToPanic([] { panic("lost %s", "the plot"); });
  EXPECT_NE(report.find("lost the plot"), std::string::npos);
  EXPECT_NE(report.find("SerIOd"), std::string::npos);
}

}  // namespace
}  // namespace zmx::test
