// The battery SRAM and the clock chip, on every wiring of the board.
#include "sim/board/battery_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "arch/cpu.h"
#include "board/rtc.h"
#include "board/sram.h"
#include "kernel/timeout.h"
#include "sim/board/peripherals.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using namespace std::chrono;

// The revision is captured as a pointer, so its text must outlive the setup. The string literals
// of EveryWiring do.
Setup WithRevision(const char* revision) {
  Setup setup = one_controller();
  setup.prepare = [=](Slot, sim::Memories& memories) { memories.SetVariable("BRDREV", revision); };
  return setup;
}

// Counts from 1970, so a u32 holds times up to early 2106. Later dates must not pass through here.
u32 Seconds(sys_seconds time) { return static_cast<u32>(time.time_since_epoch().count()); }

class EveryWiring : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Revision, EveryWiring, testing::Values("1", "A", "b", "C", "c", "F"));

TEST_P(EveryWiring, BothChipsKeepTheirContentsOverAPowerCut) {
  Board board(WithRevision(GetParam()));
  // Two seconds before midnight in a leap year, so the five seconds without power must carry the
  // clock to 29 February, 0:00:03.
  const sys_seconds set = sys_days(2040y / February / 28) + 23h + 59min + 58s;
  board.Run([&] {
    sramInit();
    rtc_init();
    sramWriteWord(5, 0x12B5);
    sramWriteWord(0x1FFFF, 0xFEDC);
    // One past the last word, 0x1FFFF. The write has no effect and the word later reads as 0.
    sramWriteWord(0x20000, 0x5555);
    rtc_nv_write(0, 0x11);
    rtc_nv_write(1, 0x22);
    EXPECT_TRUE(rtc_set_time({.tv_sec = Seconds(set)}));
  });

  board.top().PowerOff();
  const sim::Memories& memories = board.top().memories();
  // Word 5 lies at bytes 10 and 11, high byte first.
  EXPECT_EQ(sim::load_be(&memories.sram[10], 2), 0x12B5u);
  EXPECT_EQ(sim::load_be(&memories.rtc[0], 2), 0x1122u);
  // Time passes while the card is off, so the clock has to advance on its own.
  board.RunFor(5s);
  board.PowerCycle();

  board.Run([&] {
    sramInit();
    rtc_init();
    EXPECT_EQ(sramReadWord(5), 0x12B5);
    EXPECT_EQ(sramReadWord(0x1FFFF), 0xFEDC);
    EXPECT_EQ(sramReadWord(0x20000), 0);
    EXPECT_EQ(rtc_nv_read(1), 0x22);
    EXPECT_EQ(rtc_read_time(), (RtcTime{2040, 2, 29, 0, 0, 3}));
    EXPECT_EQ(time_of_day_s(), Seconds(set + 5s));
  });
  EXPECT_TRUE(board.console().Contains(".000000 (2040/ 2/29  0:00:03)"));
}

TEST(Sram, ByteRangesLeaveTheOtherHalfOfAWordAlone) {
  Board board;
  board.Run([] {
    sramInit();
    sramWrite(0, "abcdefgh", 8);
    // The bytes go from "abcdefgh" to "abcxyfgh", and with the next write to "abcxyfzh". Both
    // ranges begin or end inside a word, whose other byte must survive.
    sramWrite(3, "xy", 2);
    sramWrite(6, "z", 1);
    // A length of zero must leave the 'b' at offset 1, which the read below would show.
    sramWrite(1, "!", 0);
    EXPECT_EQ(sramReadWord(1), 'c' << 8 | 'x');

    std::string text(6, '-');
    sramRead(1, text.data(), 6);
    EXPECT_EQ(text, "bcxyfz");
    EXPECT_EQ(sramReadWord(3), 'z' << 8 | 'h');
    sramRead(131070, text.data(), 1);
  });
  char byte = 0;
  EXPECT_NE(board.RunToPanic([&] { sramRead(131071, &byte, 1); }).find("<= 131071"), std::string::npos);
}

TEST(BatteryMemory, ClearingReachesTheLastCellButNotTheClock) {
  Board board;
  sim::Memories& memories = board.top().memories();
  // Ones everywhere make a cell that the clearing misses stand out.
  std::ranges::fill(memories.sram.bytes(), 0xFF);
  std::ranges::fill(memories.rtc.bytes().first(0x7FF8), 0xFF);
  sim::ClockChip::SetTime(memories.rtc, sys_days(2126y / May / 4));
  board.Run([] {
    sramInit();
    rtc_init();
    // 32759 is 0x7FF7, the last byte before the clock's registers. This pair of calls does not
    // reach it, and the byte-wise read shows it still at 0xFF.
    rtc_nv_write(32759, 1);
    EXPECT_EQ(rtc_nv_read(32759), 0);
    EXPECT_EQ(rtc_nv_read_byte(32759), 0xFF);
    // From 0x7FF8 on the bytes belong to the clock, so the write is refused and the read gives 0.
    rtc_nv_write_byte(0x7FF8, 0x80, false);
    EXPECT_EQ(rtc_nv_read_byte(0x7FF8), 0);

    sramClear();
    rtc_nv_clear();
    EXPECT_EQ(rtc_get_year(), 2126);
  });
  EXPECT_EQ(std::ranges::count(memories.sram.bytes(), 0), 0x40000);
  EXPECT_EQ(std::ranges::count(memories.rtc.bytes().first(0x7FF8), 0), 0x7FF8);
}

TEST(ClockChip, TakesOnlyThisCenturyAndKeepsItsCalibration) {
  Board board;
  const sim::Store& chip = board.top().memories().rtc;
  chip[0x7FF8] = 0x75;
  board.Run([&] {
    rtc_init();
    // The last second of 2099 is accepted. One second more, or one second before 2000, is refused
    // and leaves the clock as it was.
    const u32 last = Seconds(sys_days(2100y / January / 1) - 1s);
    EXPECT_TRUE(rtc_set_time({.tv_sec = last}));
    EXPECT_FALSE(rtc_set_time({.tv_sec = last + 1}));
    EXPECT_FALSE(rtc_set_time({.tv_sec = Seconds(sys_days(2000y / January / 1) - 1s)}));
    EXPECT_EQ(time_of_day_s(), last);
  });
  // Of the 0x75 put in the first register, 0x15 survives the setting. The time is in BCD: 59, 59,
  // 23 for the time of day, and 31, 12, 99 for the date at the end.
  EXPECT_EQ(sim::Bytes(&chip[0x7FF8], &chip[0x7FF8] + 8),
            (sim::Bytes{0x15, 0x59, 0x59, 0x23, 0x20, 0x31, 0x12, 0x99}));
}

TEST(ClockChip, AReadingNeverTearsAtMidnight) {
  Board board;
  board.Run([&] {
    rtc_init();
    const sim::ClockChip& chip = board.top().peripherals().clock;

    // Each round meets the tick at another point of the reading.
    for (u32 round = 0; round < 40; ++round) {
      rtc_set_time({.tv_sec = Seconds(sys_days(2031y / January / 1) - 1s)});
      const sim::Time tick = chip.next_tick();
      // The sleep is coarse, so it stops short of the tick and the spinning covers the rest.
      sleep_ms(998);
      while (board.now() < tick - 5us) cpu::spin(100);
      // The first reading starts later by 3 in each round, from 0 up to 117, so that the tick
      // falls on different steps of a reading.
      cpu::spin(3 * round);
      while (board.now() < tick + 5us) {
        const RtcTime time = rtc_read_time();
        // A torn reading would mix the two, such as the year 2030 with 1 January.
        ASSERT_TRUE(time == (RtcTime{2030, 12, 31, 23, 59, 59}) || time == (RtcTime{2031, 1, 1, 0, 0, 0}));
      }
    }
  });
}

TEST(ClockChip, ABlankOrScrambledChipStillGivesATime) {
  for (const u8 fill : {0x00, 0xFF}) {
    Board board;
    std::ranges::fill(board.top().memories().rtc.bytes(), fill);
    board.Run(rtc_init);
    // Month 0 and day 0 of 2000 count back to 30 November 1999, which is 943920000. For a chip
    // full of ones the test asks just that some time is set.
    EXPECT_TRUE(
        board.console().Contains(fill == 0 ? "time set to 943920000.000000 (2000/ 0/ 0" : "time set to"));
  }
}

}  // namespace
}  // namespace zmx::test
