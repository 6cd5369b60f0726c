// The ports of a whole running controller under abuse, with a look at its pools.

#include <gtest/gtest.h>

#include "board/card_state.h"
#include "control/ports/port_table.h"
#include "control/ports/protocol_tasks.h"
#include "control/ports/serial_lines.h"
#include "control/ports/serial_tasks.h"
#include "control/redundancy/control_state.h"
#include "net/socket.h"
#include "sim/board/fpga.h"
#include "sim/peers/rpc_peer.h"
#include "sim/peers/tlink_master.h"
#include "tests/support/board.h"
#include "tests/support/noise.h"
#include "tests/support/serial_client.h"

namespace zmx::test {
namespace {

// Two for each of the eleven serial and three TCP ports.
constexpr size_t OUTPUT_BUFFERS = 28;

class RunningPorts : public testing::Test {
 protected:
  RunningPorts() { board.RunUntilReady(); }

  Board board{Boot::FIRMWARE};
};

TEST_F(RunningPorts, AClientThatNeverReadsDisturbsNobodyAndLeavesNothingBehind) {
  Client other = board.Connect(board.top(), 3738);
  ASSERT_EQ(other.Ask(".#01"), ".A");
  const int sockets_before = sockets_in_use();

  Client deaf = board.Connect(board.top(), 3737);
  deaf.connection().StallReading(true);
  deaf.Send(repeated(".LV-,-\r", 10000));
  board.RunFor(2s);
  EXPECT_GT(deaf.connection().unacknowledged(), 0u);
  EXPECT_NEAR(zmx_m_in_use(), OUTPUT_BUFFERS + 256, 8);
  EXPECT_EQ(other.Ask(".SV12,5"), ".UV012,005");

  Client next = board.Connect(board.top(), 3737);
  EXPECT_EQ(next.Ask(".#01"), ".A");
  EXPECT_EQ(next.ReadAll(), "");
  EXPECT_TRUE(deaf.connection().was_reset());
  EXPECT_EQ(zmx_m_in_use(), OUTPUT_BUFFERS);
  EXPECT_EQ(sockets_in_use(), sockets_before + 1);
}

// A politely closed socket waits until its peer has taken every byte, so one that has stopped reading is
// reset, whether its replies wait in a send or only in the socket. One that took everything is closed.
TEST_F(RunningPorts, ADepartedClientIsResetOnlyWhenItLeftRepliesUntaken) {
  struct Row {
    const char* name;
    bool reads;
    size_t requests;  // 600 replies fit in the socket, 850 hold the output thread in a send.
    bool replaced;
  };
  for (const Row& row :
       {Row{"reads, then closes", true, 600, false}, Row{"stops reading, closes", false, 600, false},
        Row{"stops reading, is replaced", false, 600, true},
        Row{"stops reading, closes in a send", false, 850, false},
        Row{"stops reading, is replaced in a send", false, 850, true}}) {
    const int sockets_before = sockets_in_use();
    Client client = board.Connect(board.top(), 3737);
    client.connection().StallReading(!row.reads);
    client.Send(repeated(".LV-,-\r", row.requests));
    board.RunFor(2s);
    ASSERT_EQ(client.connection().unacknowledged(), 0u) << row.name;  // Its requests are all in.
    if (row.reads) {
      EXPECT_EQ(client.ReadLines().size(), row.requests) << row.name;
    }

    if (!row.replaced) client.connection().Close();
    Client next = board.Connect(board.top(), 3737);
    EXPECT_EQ(next.Ask(".#01"), ".A") << row.name;
    EXPECT_EQ(client.connection().was_reset(), !row.reads) << row.name;
    EXPECT_EQ(client.connection().peer_closed(), row.reads) << row.name;
    EXPECT_EQ(sockets_in_use(), sockets_before + 1) << row.name;

    next.connection().Close();
    board.RunFor(1s);
    EXPECT_EQ(sockets_in_use(), sockets_before) << row.name;
  }
}

TEST_F(RunningPorts, ASlowReaderLosesNoReply) {
  Client slow = board.Connect(board.top(), 3737);
  slow.connection().StallReading(true);
  slow.Send(repeated(".LV-,-\r", 3000));
  board.RunFor(2s);
  slow.connection().StallReading(false);
  EXPECT_EQ(slow.ReadLines(1s).size(), 3000u);
  EXPECT_EQ(prot_error_count(PROT_TALVEX), 0u);
}

TEST_F(RunningPorts, NoiseAndHostileCallsSwitchNothingAndLeakNothing) {
  Client client = board.Connect(board.top(), 3737);
  ASSERT_EQ(client.Ask(".SV12,5"), ".UV012,005");
  sim::Random& random = board.engine().random();

  for (const char* line : {"S1", "S5", "T1"}) {
    sim::Bytes noise(3000);
    for (u8& byte : noise) byte = static_cast<u8>(random.Below(256));
    board.serial(line).Send(noise);
  }

  const sim::Endpoint servers[] = {{sim::controller_address(Slot::TOP), 17748},
                                   {sim::controller_address(Slot::TOP), 17665},
                                   {sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), 17750},
                                   {sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), 17753},
                                   {sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), 17764}};
  sim::RpcPeer outside(board.host());
  sim::RpcPeer inside(board.host(66, sim::BETWEEN_CONTROLLERS));
  for (const sim::Endpoint& server : servers) {
    sim::RpcPeer& peer = server.address == servers[0].address ? outside : inside;
    for (const u32 procedure :
         {1, 18, 19, 23, 34, 48, 49, 64, 68, 69, 70, 72, 73, 80, 81, 82, 83, 85, 86, 87}) {
      for (const size_t words : {0, 1, 2, 4, 5, 358}) {
        for (const u32 filler : {256u, 0xFFFFFFFFu}) peer.Call(server, procedure, sim::Words(words, filler));
      }
      board.RunFor(20ms);
    }
  }
  inside.Call(servers[2], 23, {1, 0, 0, 1, 3, 11 << 16 | 8});
  inside.Call(servers[2], 23, {1, 0, 0, 2, 0, 11 << 16 | 8});
  inside.Call(servers[2], 23, {1, 0, 0, 1, 0, 1744 << 16 | 8});
  EXPECT_EQ(client.Ask(".#01"), ".A");

  EXPECT_EQ(client.ReadAll(3s), "");
  EXPECT_EQ(board.InputAt(12), 5);
  EXPECT_TRUE(board.top().InControl());
  EXPECT_EQ(zmx_m_in_use(), OUTPUT_BUFFERS);
  EXPECT_GT(prot_error_count(PROT_TALVEX), 1000u);
  EXPECT_GT(prot_error_count(PROT_TLINK), 0u);
  EXPECT_EQ(prot_error_count(PROT_FLINK), 0u);
}

TEST(SerialPorts, FollowTheirSettingsAndShowTheirWork) {
  Board board(Boot::FIRMWARE);
  ASSERT_TRUE(board.console().WaitFor("FC Redundancy: Enabled"));
  EXPECT_TRUE(board.console().Contains("Auto failover option not found. Set to default"));
  board.Run([] {
    EXPECT_TRUE(serial_settings_save(2, {.line = {38400, 8, LineSettings::EVEN_PARITY, 1}, .standard = 1}));
    EXPECT_TRUE(fc_store_auto_failover(false));
  });
  board.RunFor(1s);
  board.PowerCycle();
  board.RunUntilReady();
  EXPECT_TRUE(board.console().Contains("Port 1 = 232\nPort 2 = 422\n"));
  EXPECT_TRUE(board.console().Contains("FC Redundancy: Disabled"));
  EXPECT_EQ(board.top().fpga().Word(1793), 0b1101u);

  SerialClient client(board, "S2");
  client.line().SetFormat({.baud = 38400, .parity = sim::LineFormat::Parity::EVEN});
  client.ReadAll();
  board.Run([] {
    ipfb_stats_clear();
    ser_out_stats_clear();
    prot_pcb_stats_clear();
  });
  EXPECT_EQ(client.Ask("x.#01"), ".A");
  ser_echo_set(true);
  EXPECT_EQ(client.Ask(".#01"), ".#01");

  board.console().Clear();
  board.Run([] {
    ipfb_table_print();
    ipfb_stats_print();
    ser_status_print();
    ser_out_stats_print();
    prot_pcb_state_print();
    prot_pcb_stats_print();
  });
  for (const char* line : {"  0  NO  12  FT1     0 0x00000000 0x00000000\n",
                           " 1TA  2S2    0  0x00000006 0x00000001 0x00000 0x00001 0x00000",
                           " FT1   no protocol set             ready\n", "  S2   0x00000001\n",
                           "state: initializing\n\n   12      no disp state routine\n"})
    EXPECT_TRUE(board.console().Contains(line)) << line;
  EXPECT_EQ(board.console().Count("pkts from framer: 0x00000001"), 1u);
}

TEST(SerialPorts, InMasterModeOnlyThePipeIsServed) {
  Board board;
  board.Run([] {
    master_mode = true;
    EXPECT_EQ(ipfb_table_init(), 0);
  });
  EXPECT_TRUE(
      board.console().Contains("Port 10: F-Link\nPort 11: F-Link\nPort 15: Talvex (-1)\nPort 16: Talvex "
                               "(-1)\nPort 17: Talvex (-1)\n"));
  EXPECT_EQ(board.console().Count("Port "), 5u);
}

TEST(Redundancy, OnlyTheFirstFrameSetsTheFrameCounts) {
  constexpr u32 FRAME_SYNC_WORD = 0x1D00 / 4;
  for (const u8 address : {0, 2}) {
    Board board(Boot::FIRMWARE);
    board.top().fpga().straps().controller_address = address;
    ASSERT_TRUE(board.RunUntil([&] { return board.top().InControl(); }, 40s));
    EXPECT_EQ(board.top().fpga().Word(FRAME_SYNC_WORD), address == 0 ? 2u : 0u);
    EXPECT_TRUE(fc_take_control_requested()) << "the F-Link was silent while it stood by";
    EXPECT_FALSE(fc_request_take_control());
  }
}

TEST(Redundancy, StartsOutOfControlInUpgradeModeToo) {
  Board board(Boot::FIRMWARE, one_controller({.options = {.upgrade = true}}));
  EXPECT_TRUE(board.RunUntil(redundancy_started, 20s));
  EXPECT_FALSE(board.console().Contains("Initialize the serial tasks"));
  EXPECT_FALSE(board.top().InControl());
}

}  // namespace
}  // namespace zmx::test
