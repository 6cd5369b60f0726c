/*
 * Checks what survives in route memory when an older layout is upgraded, when power fails during
 * an upgrade, and when a route table is loaded from it. The layout tests fill the whole memory
 * with a known pattern, run the check that upgrades it, and then compare word ranges with the
 * place each came from or with the filler expected there. The helpers touch the memory directly,
 * so they must run on the board, after sramInit.
 */
#include "router/take/route_memory.h"

#include <gtest/gtest.h>

#include "board/sram.h"
#include "router/take/route_table.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

// Every word differs from its neighbours, and from the marker.
u16 pattern(u32 word) { return static_cast<u16>(0x1000 + word % 0x7001); }

// Version 1 carries no marker, so its table is pattern from the first word on. Later versions hold
// one letter in each of words 0 to 5 and their number in word 9.
void write_table_of_version(u16 version) {
  sramInit();
  for (u32 word = 0; word < SRAM_WORD_COUNT; ++word) sramWriteWord(word, pattern(word));
  if (version == 1) return;
  for (u32 i = 0; i < 6; ++i) sramWriteWord(i, "ZMX-FC"[i]);
  sramWriteWord(9, version);
}

// Source words beyond the end of the memory are expected to arrive as 0.
void expect_moved(u32 to, u32 from, u32 count) {
  for (u32 i = 0; i < count; ++i)
    ASSERT_EQ(sramReadWord(to + i), from + i < SRAM_WORD_COUNT ? pattern(from + i) : 0) << "word " << to + i;
}

void expect_filled(u32 first, u32 end, u16 value) {
  for (u32 word = first; word < end; ++word) ASSERT_EQ(sramReadWord(word), value) << "word " << word;
}

TEST(RouteMemory, UpgradesEachOlderLayoutAndMovesTheOtherUsersData) {
  const struct {
    u16 version;
    u32 outputs;
    u32 monitors;
    u32 modes;
    u32 other_data;
  } LAYOUTS[] = {{1, 864, 2, 898, 1220}, {2, 1152, 2, 1186, 1764}, {3, 1152, 4, 1188, 3528}};

  Board board;
  for (const auto& old : LAYOUTS) {
    SCOPED_TRACE(old.version);
    board.Run([&] {
      write_table_of_version(old.version);
      zmx_nv_check();
      // Routes and modes are both widened to 1728 outputs, with four monitors behind them. From
      // version 1, the routes of 864 outputs stay at word 32, filler follows from word 896, and
      // the two monitors move from 896 to 1760.
      for (const auto [to, from, fill] : {std::array{32u, 32u, 0xFFFFu}, std::array{1776u, old.modes, 0u}}) {
        expect_moved(to, from, old.outputs);
        expect_filled(to + old.outputs, to + 1728, fill);
        expect_moved(to + 1728, from + old.outputs, old.monitors);
        expect_filled(to + 1728 + old.monitors, to + 1732, 0xFFFF);
      }
      expect_moved(3520, old.other_data, 127551);
      expect_moved(131071, 131071, 1);
    });
    EXPECT_TRUE(board.console().Contains("ZMX_NV: Upgrade complete"));

    // The second check must find nothing to upgrade, and its output is compared whole, so the
    // first one's text has to go.
    board.console().Clear();
    board.Run(zmx_nv_check);
    EXPECT_EQ(board.console().text(),
              "ZMX_NV: NVRAM version 4 detected [Current=4]\nZMX NVRAM: Written by version 3.0 build 1\n");
  }
}

TEST(RouteMemory, APowerCutWhileUpgradingAnUnsignedTableLeavesNoHalfMovedRoutes) {
  Board board;
  board.Run([] { write_table_of_version(1); });
  // Spawn returns while the check is still running, which lets the power go 2 ms into the move.
  board.Spawn(zmx_nv_check);
  ASSERT_TRUE(board.console().WaitFor("Upgrading version 1 table\n"));
  board.RunFor(2ms);
  ASSERT_FALSE(board.console().Contains("complete"));
  board.PowerCycle();

  board.Run([] {
    sramInit();
    zmx_nv_check();
    expect_filled(32, 1776, 0xFFFF);
    expect_filled(1776, 3520, 0);
    expect_filled(10, 11, 0);
  });
  EXPECT_TRUE(board.console().Contains("ZMX_NV: Invalid table detected, resetting"));
}

TEST(RouteTable, LoadsOnlyWhatARouterCouldHoldAndNoLocks) {
  Board board;
  board.Run([] {
    sramInit();
    const auto before = std::make_unique<RouteTable>();
    // The second table learns of these only through route memory. An output keeps 1023 but gets 0
    // for 1024 or 1152, while monitor 1728 keeps 1500, and NO_SOURCE is kept as it is.
    for (const auto [destination, source] :
         {Crosspoint{0, 1023}, {1, 1152}, {2, NO_SOURCE}, {3, 1024}, {1728, 1500}})
      before->Set(destination, source, LEVEL_VIDEO, true);
    before->Set(0, MODE_AUTO_SHADOW, LEVEL_REDUNDANCY, true);
    before->Set(1, 6, LEVEL_REDUNDANCY, true);
    before->Set(0, 1, LEVEL_LOCK, true);

    const auto after = std::make_unique<RouteTable>();
    after->LoadRouteMemory();
    for (const auto [destination, source] :
         {Crosspoint{0, 1023}, {1, 0}, {2, NO_SOURCE}, {3, 0}, {1728, 1500}})
      EXPECT_EQ(after->Get(destination, LEVEL_VIDEO), source);
    EXPECT_EQ(after->Get(0, LEVEL_REDUNDANCY), MODE_AUTO_SHADOW);
    EXPECT_EQ(after->Get(1, LEVEL_REDUNDANCY), MODE_MAN_MAIN);
    EXPECT_EQ(after->Get(0, LEVEL_LOCK), 0);
  });
}

}  // namespace
}  // namespace zmx::test
