// The core's shutdown and new start, whatever its peers are doing.
#include "kernel/memory.h"
#include "kernel/thread.h"
#include "net/socket.h"
#include "tests/support/board.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

// Has the core reconfigure amid traffic, stalled peers, a router that goes on switching and broken
// files, and checks that it serves its ports again with the right table and nothing leaked. The
// leak test compares kernel counts on a board, while the others judge by ports, console and
// outputs of a studio. Stalled peers must still be connected when the reconfiguration is asked
// for, or it would not be put to the test. The thread count walks the kernel's list from the
// oldest thread through each newer one until the list ends.
int thread_count() {
  int count = 0;
  for (const kthread* thread = kthread_oldest(); thread != nullptr; thread = thread->newer) ++count;
  return count;
}

TEST(CoreReconfiguration, LeaksNothingInAHundredRoundsUnderTraffic) {
  Board board(Boot::FIRMWARE, master());
  board.RunUntilReady();
  board.RunFor(CORE_START);
  const auto resources = [&] {
    std::array<long, 3> counts{};
    board.Run([&] { counts = {thread_count(), sockets_in_use(), pmem_available()}; });
    return counts;
  };
  // Taken only once the core has had its time to start, so that what it allocates for good at
  // startup is in both counts.
  const auto before = resources();

  for (int round = 1; round <= 100; ++round) {
    // Rounds 1, 2, 3 and 4 use ports 4001, 4002, 4003 and 4000, and so on in turn.
    Client busy = board.Connect(board.top(), 4000 + round % 4);
    Client control = board.Connect(board.top(), 25);
    control.SendLine(".SV100," + std::to_string(round));
    ASSERT_NE(control.ReadThrough(".UV100,"), "") << round;
    // The read before stopped after the comma, so in round 7 only 007 is left of the line, which
    // parses as 7.
    ASSERT_EQ(std::stoi(control.ReadLine()), round);

    for (int n = 1; n <= 8; ++n) busy.SendLine(".MV1-60," + std::to_string(n) + "\r.IV1-60\r.BL99\r.BU99");
    // Without its carriage return this record is unfinished and must never be carried out: output
    // 100 has to keep the round's source. Nothing else in the burst switches that output.
    busy.Send(".SV100,5");
    // The wait grows from 1 to 100 ms, so each round's shutdown meets the burst at a different
    // point.
    board.RunFor(round * 1ms);
    ASSERT_TRUE(reconfigure(board, control)) << round;
    ASSERT_EQ(board.InputAt(100), round);
    EXPECT_TRUE(control.connection().ended() && busy.connection().ended()) << round;
    control.connection().Close();
    busy.connection().Close();
  }
  board.RunFor(65s);  // The last connections wait out their time.
  EXPECT_EQ(resources(), before);
}

// Asks more than the connection can hold, and then makes more tallies than the port's queue can.
void stall(Studio& studio, Client& reader, Client& other) {
  reader.connection().StallReading(true);
  for (int n = 0; n < 12; ++n) reader.SendLine(".IVA1-1732");
  // Time for the answers to fill the connection before the tallies below start to pile up behind
  // them.
  studio.RunFor(3s);
  other.SendLine(".MV1-576,7");
  other.SendLine(".MA1-1732,7");
  studio.RunFor(2s);
}

Setup with_own_table() {
  return master_with_ports({"Interface = TCP TcpPort = 4000 Protocol = TALVEX",
                            "Interface = TCP TcpPort = 4001 Protocol = TALVEX"},
                           "sc");
}

TEST(CoreReconfiguration, IsNotHeldUpByAPeerThatStopsReading) {
  Studio studio(with_own_table());
  Client reader = studio.Open(4000);
  Client other = studio.Open(4001);
  stall(studio, reader, other);
  other.ReadAll();
  ASSERT_EQ(other.Ask(".#01"), ".A") << "a peer that stops reading holds up nobody else";
  // The reader must still be connected here, so that the shutdown below really meets a stalled
  // peer.
  EXPECT_FALSE(reader.connection().was_reset());

  Client control = studio.Open();
  ASSERT_TRUE(reconfigure(studio, control));
  Client next = studio.Open(4000);
  next.ReadAll();
  EXPECT_EQ(next.Ask(".SV5,6"), ".UV005,006");
}

TEST(CoreReconfiguration, IsNotNeededWhenAStalledPeerConnectsAgain) {
  Studio studio(with_own_table());
  Client reader = studio.Open(4000);
  Client other = studio.Open(4001);
  stall(studio, reader, other);
  // The reader falls silent without ending its stream, so only the new connection can tell the
  // core that the old one is done with.
  reader.connection().Vanish();

  Client again = studio.Open(4000);
  again.ReadAll();
  other.ReadAll();
  // Source 7 comes from the stall's last salvo, so the table has kept what was taken while the
  // first reader was stuck.
  EXPECT_EQ(again.Ask(".IA1732"), ".AA1732,007");
  EXPECT_EQ(other.Ask(".#01"), ".A");
}

// The router is never interrogated, so a tally that was lost would leave the table wrong for good.
void expect_table_like_cards(Studio& studio) {
  Client client = studio.Open();
  client.ReadAll();
  client.SendLine(".IV1-576");
  const Lines answers = client.ReadLines();
  // Must hold before the loop, which finds the answer for an output by its position: output 1 is
  // answers[0].
  ASSERT_EQ(answers.size(), 576);
  for (int output = 1; output <= 576; ++output) {
    const std::string& answer = answers[output - 1];
    ASSERT_EQ(std::stoi(answer.substr(answer.find(',') + 1)), studio.InputAt(output)) << answer;
  }
}

TEST(CoreReconfiguration, LosesNoTallyOfARouterThatGoesOnSwitching) {
  Studio studio;
  Client router = studio.Open(3737);
  for (int round = 1; round <= 8; ++round) {
    Client control = studio.Open();
    // An earlier start's message would end the loop below before the router had sent anything.
    studio.console().Clear();
    control.SendLine(".#12");
    // The router switches every 500 us until the new start is requested, so its tallies span the
    // whole shutdown. After output 576 it begins again at 1.
    for (int output = 1; !studio.console().Contains("Start requested"); output = output % 576 + 1) {
      // The round serves as the source, so a tally lost in round 3 leaves an older source in the
      // table while the card carries 3.
      router.SendLine(".SV" + std::to_string(output) + "," + std::to_string(round));
      studio.RunFor(500us);
    }
    // A failed ASSERT in the helper only returns from the helper; this wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(expect_table_like_cards(studio)) << round;
  }
}

TEST(CoreReconfiguration, IsNotHeldUpWhenAStalledPeerWouldHaveBlockedThePipe) {
  Studio studio(master_with_ports({"Interface = TCP TcpPort = 4000 Protocol = TALVEX",
                                   "Interface = TCP TcpPort = 4001 Protocol = TALVEX"}));
  Client reader = studio.Open(4000);
  Client router = studio.Open(3737);
  reader.connection().StallReading(true);
  for (int n = 0; n < 12; ++n) reader.SendLine(".IVA1-1732");
  studio.RunFor(3s);
  // Locks and unlocks each output in turn, 1152 records from the router while the reader takes
  // nothing.
  for (int output = 1; output <= 576; ++output) {
    router.SendLine(".BL" + std::to_string(output));
    router.SendLine(".BU" + std::to_string(output));
    studio.RunFor(1ms);
  }
  Client other = studio.Open(4001);
  other.SendLine(".MV1-576,9");
  studio.RunFor(2s);

  Client control = studio.Open();
  control.ReadAll();
  // Output 576 is the last of the salvo, so its new source shows that the tallies got through to
  // the table.
  ASSERT_EQ(control.Ask(".IV576"), ".AV576,009") << "the router's tallies wait for no stalled peer";
  EXPECT_FALSE(reader.connection().was_reset());
  ASSERT_TRUE(reconfigure(studio, control));
  expect_table_like_cards(studio);
}

TEST(CoreReconfiguration, CarriesOnWithMissingAndBrokenFiles) {
  auto setup = master();
  setup.files.erase("sysnames.kvml");
  setup.files["system00.kvml"] = "obj KnownPorts() { obj";
  setup.files["router00.kvml"] = "}{";
  Studio studio(setup);
  EXPECT_TRUE(studio.console().Contains("Could not parse local router mapping file"));
  Client client = studio.Open();
  converse(client, {{".RT1", {".RAT001,"}}, {".RS1", {".RAS001,CAM1"}}, {".&MONSRC,1,1", {".E"}}});
  // The files are still missing or broken, so the new start has to cope with them just as the
  // first did.
  ASSERT_TRUE(reconfigure(studio, client));
  EXPECT_EQ(studio.Open().Ask(".#01"), ".A");
}

}  // namespace
}  // namespace zmx::test
