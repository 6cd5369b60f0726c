// Whose table rules in each mode, and how the core's numbers reach the router's.
#include "base/bytes.h"
#include "board/serial/serial_ports.h"
#include "control/ports/packet_pool.h"
#include "control/ports/port_table.h"
#include "tests/support/board.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

Setup both_controllers() {
  Setup setup = master();
  setup.options.controllers = 2;
  return setup;
}

bool core_started(Studio& studio, Slot slot) {
  return studio.RunUntil([&] { return studio.console(slot).Contains("Start requested"); }, 60s);
}

TEST(CoreRouting, LearnsTheRoutersRoutesAtStartAndFollowsItsOtherPorts) {
  Studio studio;
  Client client = studio.Open();
  for (const int output : {1, 300, 576}) {
    const std::string answer = client.Ask(".IV" + std::to_string(output));
    EXPECT_EQ(std::stoi(answer.substr(answer.find(',') + 1)), studio.InputAt(output)) << answer;
  }
  studio.Open(3737).Send(".SV7,8\r.BL7\r");
  EXPECT_THAT(client.ReadLines(), ElementsAre(".UV007,008", ".BA007,255"));
}

TEST(CoreRouting, KeepsTheOrderOfAQuickUnlockTakeAndLock) {
  Studio studio;
  Client client = studio.Open();
  ASSERT_EQ(client.Ask(".BL600"), "") << "the map has no such destination";
  ASSERT_EQ(client.Ask(".BL12"), ".BA012,255");
  client.Send(".MV13-576,2\r.BU12\r.SV12,9\r.BL12\r");  // The list holds the others up in the queue.
  client.ReadAll();
  EXPECT_EQ(studio.InputAt(12), 9);
  EXPECT_EQ(client.Ask(".BI12"), ".BA012,255");
}

TEST(CoreRouting, TalliesAWholeSalvoToFiveClients) {
  Studio studio;
  std::vector<Client> clients;
  for (const u16 port : {25, 4000, 4001, 4002, 4003}) clients.push_back(studio.Open(port));
  clients[0].SendLine(".MV1-576,576-1");
  ASSERT_EQ(clients[0].ReadLine(), ".A");
  for (Client& client : clients) {
    const Lines tallies = client.ReadLines();
    ASSERT_EQ(tallies.size(), 576);
    EXPECT_EQ(tallies.front(), ".UV001,576");
    EXPECT_EQ(tallies.back(), ".UV576,001");
  }
  for (int output = 1; output <= 576; ++output) ASSERT_EQ(studio.InputAt(output), 577 - output);
}

// What the core passes its router waits in the pipe, not in the control ports' buffers, which others share.
TEST(CoreRouting, LosesNoTakeWhileTheControlPortsHaveNoBufferFree) {
  Board board(Boot::FIRMWARE, master());
  board.RunUntilReady();
  board.RunFor(CORE_START);
  Client client = board.Connect(board.top(), 25);
  std::vector<PacketBuffer*> taken;
  board.Run([&] {
    while (PacketBuffer* buffer = zmx_m_allocm()) taken.push_back(buffer);
  });
  client.SendLine(".SV12,34");
  client.SendLine(".MV100-199,56");
  board.RunFor(1s);
  ASSERT_NE(board.InputAt(12), 34);
  board.Run([&] {
    for (PacketBuffer* buffer : taken) zmx_m_freem(buffer);
  });
  board.RunFor(1s);
  EXPECT_EQ(board.InputAt(12), 34);
  for (int output = 100; output <= 199; ++output) ASSERT_EQ(board.InputAt(output), 56) << output;
}

// The core's reader of the pipe waits for room in its queue to the router when the router's own lock tally
// comes back, and that queue drains only as fast as the router takes what the core passes. So the router's
// refusals must not wait for that reader, or nothing moves in the pipe again; but its tallies must, or the
// core's table and what its clients hear fall behind the router's. Here the core's end writes a long run of
// refused requests, which the core's sender waits behind, while five clients fill the queue.
TEST(CoreRouting, RefusalsOnThePipeWaitForNoOneAndTalliesAreNeverLost) {
  Board board(Boot::FIRMWARE, master());
  board.RunUntilReady();
  board.RunFor(CORE_START);
  std::vector<Client> clients;
  for (const u16 port : {25, 4000, 4001, 4002, 4003}) clients.push_back(board.Connect(board.top(), port));
  std::string run;
  for (int n = 0; n < 3000; ++n) run += ".BL5\r.SV9999,1\r.BU5\r.SV9999,1\r";  // No such output.
  const std::shared_ptr<const bool> passed =
      board.Spawn([&] { serial_port(PORT_SC_PIPE).write(bytes_of(run), Block::YES); });
  for (size_t c = 0; c < clients.size(); ++c) {
    std::string takes;
    for (int round = 0; round < 4; ++round)
      for (int i = 1; i <= 100; ++i) {  // The first take of each round is refused: its output is locked.
        const std::string output = std::to_string(i + 100 * c + 10);
        takes += ".BL" + output + "\r.SV" + output + ",3\r.BU" + output + "\r.SV" + output + "," +
                 std::to_string(round + 4) + "\r";
      }
    clients[c].Send(takes);
  }
  board.RunFor(10s);
  EXPECT_TRUE(*passed);
  for (int output = 11; output <= 510; ++output) ASSERT_EQ(board.InputAt(output), 7) << output;
  for (size_t c = 0; c < clients.size(); ++c) {
    const std::map<int, int> heard = last_tallies(clients[c].ReadAll());
    for (int output = 11; output <= 510; ++output)
      ASSERT_EQ(heard.contains(output) ? heard.at(output) : 0, 7) << "client " << c << ", output " << output;
  }
  Client routers = board.Connect(board.top(), 3737);
  for (int output = 11; output <= 510; ++output) {
    const std::string asked = ".IV" + std::to_string(output);
    char carries[16];
    std::snprintf(carries, sizeof carries, ".AV%03d,007", output);
    ASSERT_EQ(clients[0].Ask(asked), carries) << "the core's table";
    ASSERT_EQ(routers.Ask(asked), carries) << "the router's table";
  }
  FramerCounters counted;
  board.Run([&] { counted = ipfb_find(PORT_FC_PIPE, 0)->work_area->counters; });
  EXPECT_GT(counted.no_buffers, 0u) << "each refusal without room is counted as finding no buffer";
  EXPECT_EQ(counted.no_output_queue, 0u) << "each had an output queue";
}

TEST(CoreRouting, GoesThroughTheMapAlsoForAnOutputMonitor) {
  auto setup = master();
  setup.files["router00.kvml"] = R"(
    obj KnownDestOutputs() {
      obj Dst(1) { obj LevelOutput(1) { OutputNumber = 20 } }
      obj Dst(2) { obj LevelOutput(1) { OutputNumber = 1729 } OutputMonitor = 1 }
      obj Dst(3) { obj LevelOutput(1) { OutputNumber = 2 } }
    }
    obj KnownSourceInputs() {
      obj Src(1) { obj LevelInput(1) { InputNumber = 30 } }
    })";
  Studio studio(setup);
  Client client = studio.Open();
  Client router = studio.Open(3737);
  converse(client, {{".SV1,1", {".UV001,001"}}, {".SV3,1", {".UV003,001"}}, {".SV1,2", {}}, {".SV4,1", {}}});
  EXPECT_THAT(router.ReadLines(), ElementsAre(".UV020,030", ".UV002,030"));
  converse(client, {{".&MONDST,1,1", {".UV002,001"}}});
  EXPECT_THAT(router.ReadLines(), Contains(".UV1729,020"));
}

TEST(CoreRouting, DrivesAnotherRouterThroughItsMapInPlaceOfTheLocalOne) {
  auto setup = master_with_ports({"Interface = TCP TcpPort = 4000 Protocol = TALVEX_ROUTER"});
  setup.files.erase("router00.kvml");
  setup.files["system00.kvml"] += R"(obj KnownDevices() {
    obj Device(1) { deviceType = Router deviceTlink = 1 deviceInterface = TCP deviceInterfaceId = 4000 }
  })";
  setup.files["router01.kvml"] = R"(
    obj KnownDestOutputs() { obj Dst(1) { obj LevelOutput(1) { OutputNumber = 20 } } }
    obj KnownSourceInputs() { obj Src(2) { obj LevelInput(1) { InputNumber = 30 } } })";
  Studio studio(setup);
  Client router = studio.Open(4000);
  Client client = studio.Open();
  client.SendLine(".SV1,2");
  EXPECT_EQ(router.ReadLine(), ".SV020,030");
  router.SendLine(".UV020,030");
  EXPECT_EQ(client.ReadLine(), ".UV001,002");
}

TEST(CoreRouting, CarriesOnFromTheStandbyWithTheSameRoutes) {
  Studio studio(both_controllers());
  ASSERT_TRUE(core_started(studio, Slot::BOTTOM));
  studio.RunFor(CORE_START);
  ASSERT_EQ(studio.Open().Ask(".SV12,5"), ".UV012,005");
  studio.RunFor(1s);
  studio.top().PowerOff();
  ASSERT_TRUE(studio.RunUntil([&] { return studio.bottom().InControl(); }, 13s));

  Client client = studio.Connect(studio.bottom(), 25);
  client.ReadAll();
  converse(client, {{".IV12", {".AV012,005"}}, {".SV12,6", {".UV012,006"}}});
  EXPECT_EQ(studio.InputAt(12), 6);
}

// The router keeps its locks over a power cut; the core starts again with none, and learns them from its
// router's tallies after its other routes.
TEST(CoreRouting, TellsNoLockThatItHasNotLearntFromTheRouter) {
  Studio studio(both_controllers());
  ASSERT_TRUE(core_started(studio, Slot::BOTTOM));
  studio.RunFor(CORE_START);
  ASSERT_EQ(studio.Open().Ask(".BL12"), ".BA012,255");
  studio.RunFor(1s);
  studio.bottom().PowerOff();
  studio.console(Slot::BOTTOM).Clear();
  studio.bottom().PowerOn();
  ASSERT_TRUE(core_started(studio, Slot::BOTTOM));

  Client client = studio.Connect(studio.bottom(), 25);
  client.SendLine(".BI12");
  const Lines heard = client.ReadLines(2s);
  EXPECT_THAT(heard, Not(Contains(".BA012,000")));
  EXPECT_THAT(heard, Contains(".BA012,255"));
  EXPECT_EQ(client.Ask(".BI12"), ".BA012,255");
}

TEST(CoreRouting, InModeScRulesTheRouterFromItsOwnTable) {
  Studio studio(
      master_with_ports({"Interface = TCP TcpPort = 4000 Protocol = TALVEX AllowUpdatesAsTakes = 1"}, "sc"));
  Client client = studio.Open();
  converse(client, {
                       {".SVB12,5", {".UVB012,005"}},
                       {".SB1700,1700", {".UB1700,1700"}},
                       {".BL12", {".BA012,255"}},
                       {".SV12,6", {}},
                       {".BU12", {".BA012,000"}},
                       {".SB12,0", {".UB012,000"}},
                       {".UB12,9", {}},
                   });
  EXPECT_EQ(studio.InputAt(12), 5);

  // A tally is compared with its own level's source, whatever level V has.
  Client peer = studio.Open(4000);
  converse(peer, {{".UB12,5", {".UB012,005"}},
                  {".UB12,7", {".UB012,007"}},
                  {".UB12,7", {}},
                  {".BA12,255", {".BA012,255"}}});
}

TEST(CoreRouting, LeavesSalvosToTheRouterWhenToldTo) {
  auto setup = master();
  change_file(setup, "system00.kvml", "targetZmxServer = 0", "targetZmxServer = 1");
  Studio studio(setup);
  Client client = studio.Open();
  converse(client, {{".F2", {}}, {".F250", {}}, {".QF2", {".UV011,011", ".UV012,011"}}});
}

}  // namespace
}  // namespace zmx::test
