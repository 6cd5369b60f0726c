// The core's serial and TCP ports, and what it makes of records that it cannot start.
#include <algorithm>

#include "tests/support/serial_client.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

constexpr u16 SERVER_PORT = 5000;

Setup as_tcp_client() {
  return master_with_ports({R"(Interface = TCP ClientIp = "10.10.0.250" TcpPort = 5000 Protocol = TALVEX)"});
}

std::optional<Client> accept(Studio& studio, sim::Time limit = 10s) {
  sim::Host::Connection connection;
  const auto accepted = [&] { return connection || (connection = studio.host().Accept(SERVER_PORT)); };
  if (!studio.RunUntil(accepted, limit)) return std::nullopt;
  return Client(studio.engine(), connection);
}

TEST(CorePorts, TakesOnASerialLine) {
  Studio studio;
  SerialClient serial(studio, "S1");
  serial.ReadAll();
  EXPECT_EQ(serial.Ask(".SV12,5"), ".UV012,005");
  EXPECT_EQ(serial.Ask(".&SYSTEMTYPE"), ".&SYSTEMTYPE,ZMX-SC");
  studio.RunFor(100ms);
  EXPECT_EQ(studio.InputAt(12), 5);
}

TEST(CorePorts, SkipsWhatItCannotStartAndRunsTheRest) {
  Studio studio(master_with_ports({
      "Interface = COM6 Protocol = TALVEX",
      "Interface = COM7 Protocol = TALVEX",
      "Interface = COM2 Baudrate = 0 Protocol = TALVEX",
      "Interface = COM3 Baudrate = 1 DataBits = 99 Protocol = TALVEX",
      "Interface = COM4 Baudrate = 2000000000 DataBits = 0 Protocol = TALVEX",
      "Interface = COM1 Protocol = TALVEX",
      "Interface = COM1 Protocol = TALVEX",
      "Interface = UDP UdpPort = 6000 Protocol = ITLINK_SLAVE",
      "Interface = TCP TcpPort = 4004 Protocol = TALVEX",
      "Interface = TCP TcpPort = 4001 Protocol = ROUTERLINK",
      "Interface = TCP TcpPort = 4000 Protocol = TALVEX",
  }));
  for (const char* line : {"ERROR: Serial 6 could not start", "ERROR: Serial 7 could not start",
                           "ERROR: Serial 2 could not start", "ERROR: Serial 1 could not start",
                           "Protocol - Talvex on COM1 started", "WARNING: Failed to allocate protocol type 2",
                           "WARNING: Failed to allocate protocol type 4"})
    EXPECT_EQ(studio.console().Count(line), 1) << line;
  EXPECT_FALSE(studio.console().Contains("4004"));

  // Nothing reads the UDP port, and its flood must not starve the others.
  Client client = studio.Open(4000);
  for (int n = 0; n < 2000; ++n) {
    studio.host().SendUdp(6000, {client.connection().remote().address, 6000}, sim::Bytes(1000, 'x'));
    studio.RunFor(200us);
  }
  EXPECT_EQ(client.Ask(".SV12,5"), ".UV012,005");
  ASSERT_TRUE(reconfigure(studio, client));
  EXPECT_TRUE(studio.console().Contains("Interface - UDP socket (port 6000) initialised"));
}

TEST(CorePorts, LetsOnlyTheSameAddressDisplaceAClient) {
  Studio studio;
  Client first = studio.Open();
  ASSERT_EQ(first.Ask(".#01"), ".A");
  const sim::Host::Connection stranger = studio.host(251).Connect(first.connection().remote());
  studio.RunFor(500ms);
  EXPECT_TRUE(stranger->ended());
  EXPECT_EQ(first.Ask(".#01"), ".A");

  Client second = studio.Open();
  EXPECT_EQ(second.Ask(".#01"), ".A");
  EXPECT_TRUE(first.connection().ended());

  // What came with the end of the stream still counts, and then the port is free for anyone.
  second.SendLine(".SV12,5");
  second.connection().Close();
  studio.RunFor(500ms);
  EXPECT_EQ(studio.Connect(studio.top(), 25, studio.host(251)).Ask(".IV12"), ".AV012,005");
}

// What it is still owed is left to TCP, which would give up on a peer that has gone only after minutes.
TEST(CorePorts, AClientThatHasEndedItsStreamGivesUpItsPortAtOnce) {
  Studio studio;
  Client asker = studio.Open();
  ASSERT_EQ(asker.Ask(".#01"), ".A");
  for (int n = 0; n < 12; ++n) asker.SendLine(".IVA1-1732");
  asker.connection().Close();
  asker.connection().Vanish();  // It acknowledges nothing, so its window stays open.

  const sim::Time ended = studio.now();
  Client newcomer = studio.Connect(studio.top(), 25, studio.host(251));
  EXPECT_EQ(newcomer.Ask(".#01"), ".A");
  EXPECT_LE(studio.now() - ended, 2s);
}

// A client that has said all that it wants may still be slow to read what it asked for.
TEST(CorePorts, AClientThatHasEndedItsStreamIsSentAllThatItAskedFor) {
  constexpr int REQUESTS = 8;
  constexpr size_t DESTINATIONS = 1732;
  Studio studio;
  Client asker = studio.Open();
  ASSERT_EQ(asker.Ask(".#01"), ".A");
  asker.connection().StallReading(true);
  for (int n = 0; n < REQUESTS; ++n) asker.SendLine(".IV1-" + std::to_string(DESTINATIONS));
  asker.connection().Close();
  studio.RunFor(2s);
  asker.connection().StallReading(false);
  const Lines answers = asker.ReadLines(2s);
  EXPECT_EQ(answers.size(), REQUESTS * DESTINATIONS);
  EXPECT_EQ(std::ranges::count_if(answers, [](const std::string& line) { return line.starts_with(".AV"); }),
            REQUESTS * DESTINATIONS);
  EXPECT_FALSE(asker.connection().was_reset());
}

// A client that stops reading while tallies come fills its window and the card's send buffer, and the send of
// the next tally waits for it. Once it has ended its stream a newcomer takes its place at once, and is sent
// what the port still has to tell; until then it keeps its place, and gets every tally when it reads again.
TEST(CorePorts, ANewcomerTakesThePlaceOfAStalledClientOnlyOnceThatHasEndedItsStream) {
  constexpr int SALVOS = 40;
  constexpr int LAST_SOURCE = (SALVOS - 1) % 2 + 5;
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends);
    Studio studio;
    Client stalled = studio.Open();
    ASSERT_EQ(stalled.Ask(".#01"), ".A");
    stalled.connection().StallReading(true);
    Client taker = studio.Open(4000);
    for (int n = 0; n < SALVOS; ++n) {
      taker.SendLine(".MV1-576," + std::to_string(n % 2 + 5));
      taker.ReadAll(100ms);
    }
    if (ends) stalled.connection().Close();
    studio.RunFor(1s);

    const sim::Time came = studio.now();
    Client newcomer = studio.Connect(studio.top(), 25, studio.host(251));
    if (ends) {
      newcomer.SendLine(".#01");
      EXPECT_THAT(newcomer.ReadThrough(".A\r"), testing::Not(testing::IsEmpty()));
      EXPECT_LE(studio.now() - came, 100ms);
      continue;
    }
    EXPECT_TRUE(studio.RunUntil([&] { return newcomer.connection().ended(); }, 100ms));
    stalled.connection().StallReading(false);
    const std::map<int, int> tallies = last_tallies(stalled.ReadAll());
    EXPECT_FALSE(stalled.connection().was_reset());
    EXPECT_EQ(tallies.size(), 576u);
    EXPECT_TRUE(std::ranges::all_of(tallies, [](const auto& tally) { return tally.second == LAST_SOURCE; }));
    EXPECT_EQ(stalled.Ask(".#01"), ".A");
  }
}

TEST(CorePorts, KeepsConnectingToItsServer) {
  Studio studio(as_tcp_client());
  studio.host();
  studio.RunFor(5s);  // Refused meanwhile.
  studio.host().Listen(SERVER_PORT);
  for (const auto leave : {&sim::TcpConnection::Close, &sim::TcpConnection::Abort}) {
    std::optional<Client> server = accept(studio, 80s);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Ask(".SV12,5"), ".UV012,005");
    server->Send(".SV12,6");
    studio.RunFor(100ms);
    (server->connection().*leave)();
  }
  std::optional<Client> server = accept(studio);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Ask(".IV12"), ".AV012,005");
}

TEST(CorePorts, LeavesAServerThatStopsReadingAtAReconfiguration) {
  Studio studio(as_tcp_client());
  studio.host().Listen(SERVER_PORT);
  std::optional<Client> server = accept(studio, 80s);
  ASSERT_TRUE(server);
  server->connection().StallReading(true);
  for (int n = 0; n < 12; ++n) server->SendLine(".IVA1-1732");
  studio.RunFor(3s);

  Client control = studio.Open();
  ASSERT_TRUE(reconfigure(studio, control));
  // The port may have connected once more between the broken send and its shutdown.
  studio.RunFor(1s);
  do {
    server = accept(studio);
    ASSERT_TRUE(server);
  } while (server->connection().ended());
  server->ReadAll();
  EXPECT_EQ(server->Ask(".#01"), ".A");
}

}  // namespace
}  // namespace zmx::test
