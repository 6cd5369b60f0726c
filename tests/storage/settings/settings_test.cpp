// The settings store: delayed writes, erases, a full store, rotation of its blocks, and its console dumps.
#include "kernel/thread.h"
#include "kernel/timeout.h"
#include "tests/storage/settings/store_fixture.h"

namespace zmx::test {
namespace {

using Settings = StoreFixture;

TEST_F(Settings, TheFirstWriteActivatesABlockAndAppendsTheRecord) {
  AfterRestart([] {
    EXPECT_EQ(Write(0x1234, "abc"), 0);
    // The write returns before it reaches the flash. The pause lets the delayed write land before
    // the bytes are compared below.
    sleep_ms(30);
  });
  // Four bytes open the block, the first being 0xF9 while it is active. The record follows: two
  // bytes, then id 0x1234 and length 3 with the high byte first, then the text. The last 0xFF
  // shows that nothing was written behind it.
  const sim::Bytes expected = {0xF9, 0x01, 0xFF, 0xFF, 0x1F, 0x6F, 0x12,
                               0x34, 0x00, 0x03, 'a',  'b',  'c',  0xFF};
  EXPECT_EQ(sim::Bytes(block(0).begin(), block(0).begin() + 14), expected);
}

TEST_F(Settings, ReadsCopyNoMoreThanEitherSideHolds) {
  Provide(7, "abcd");
  AfterRestart([] {
    std::string buffer = "......";
    EXPECT_EQ(settings_read(buffer.data(), 2, 7), 2);
    EXPECT_EQ(buffer, "ab....");
    // There is room for six bytes but four are stored, so the last two dots must survive.
    EXPECT_EQ(settings_read(buffer.data(), 6, 7), 4);
    EXPECT_EQ(buffer, "abcd..");
    EXPECT_EQ(Read(0), ABSENT);
    EXPECT_EQ(Write(0, "x"), -1);
  });
}

TEST_F(Settings, AnEraseHidesEveryOlderCopy) {
  Provide(7, "first");
  Provide(7, "second");
  AfterRestart([] {
    EXPECT_EQ(Erase(8), -1);
    EXPECT_EQ(Erase(7), 0);
    EXPECT_EQ(Read(7), ABSENT);
    // The restart drops what is only in memory, so the erase has to be in the flash before the job
    // ends.
    EXPECT_TRUE(settings_flush());
  });
  AfterRestart([] {
    EXPECT_EQ(Read(7), ABSENT);
    Write(7, "third");
    // The id is written, erased and written again before the flush. After the restart the last of
    // the three must win.
    Erase(7);
    Write(7, "fourth");
    settings_flush();
  });
  AfterRestart([] { EXPECT_EQ(Read(7), "fourth"); });
}

TEST_F(Settings, WritesAreDelayedButNeverPastTheFirstDeadline) {
  Provide(1, "x");
  const auto stored = [&](std::string_view text) {
    // Looks at the flash itself, since a read through the store would also find text that is still
    // waiting in memory.
    return text_of(block(0).first(200)).find(text) != text.npos;
  };
  AfterRestart([&] {
    // The last two numbers are the delay after a write and the latest time, both in ms. Id 2 is
    // due after 500, so it is missing when the loop ends at about 300 and present at about 550.
    nv_store(2, "slow", 4, 500, 1000);
    nv_store(3, "quiet", 5, 100, 1000);
    for (int i = 0; i < 10; ++i) {
      // Each pass comes 30 ms after the last, before the 50 ms delay runs out, so only the 200 ms
      // limit gets the record written: pass 6 is at 180 ms, pass 7 at 210. Id 3 is not held back
      // by this, and its 100 ms end between pass 3 at 90 and pass 4 at 120.
      nv_store(4, "busy", 4, 50, 200);
      EXPECT_EQ(stored("busy"), i >= 7) << i;
      EXPECT_EQ(stored("quiet"), i >= 4) << i;
      sleep_ms(30);
    }
    EXPECT_FALSE(stored("slow"));
    sleep_ms(250);
    EXPECT_TRUE(stored("slow"));
  });
}

TEST_F(Settings, AnIdleStoreStaysAsleepAfterTheClockPassesItsSignBit) {
  constexpr u64 TICKS_PER_MS = 25'000;
  // Starts the clock at 2^31 ms, where a 32-bit count of milliseconds turns negative if it is read
  // as signed.
  board.top().chip().core().PresetTimeBase((u64{1} << 31) * TICKS_PER_MS);
  AfterRestart([] {
    Write(7, "x");
    sleep_ms(30);
    const kthread* preset = kthread_oldest();
    while (preset->name != "preset") preset = preset->newer;
    // An unchanged run time after 100 ms means that the thread was not woken even once, so a wait
    // that ends at once would show here.
    const u64 run_time = preset->run_time;
    sleep_ms(100);
    EXPECT_EQ(preset->run_time, run_time);
  });
  AfterRestart([] { EXPECT_EQ(Read(7), "x"); });
}

TEST_F(Settings, AFullStoreRefusesAndKeepsWhatItHas) {
  const auto large = [](char letter) { return std::string(60'000, letter); };
  AfterRestart([&] {
    // 128 ids are all that the store takes: a new one is refused, while those it has can still be
    // replaced.
    for (u16 id = 1; id <= 128; ++id) EXPECT_EQ(Write(id, std::to_string(id)), 0);
    EXPECT_EQ(Write(129, "x"), -1);

    for (u16 id = 1; id <= 4; ++id) EXPECT_EQ(Write(id, large('a' + id)), 0);
    // A fifth large value does not fit beside the four, and the refused write must leave the old
    // "5" readable.
    EXPECT_EQ(Write(5, large('x')), -1);
    EXPECT_EQ(Read(5), "5");

    Write(2, "small");  // Compacting the cache now makes the room.
    EXPECT_EQ(Write(5, large('y')), 0);
    EXPECT_TRUE(settings_flush());
  });
  AfterRestart([&] {
    EXPECT_EQ(Read(2), "small");
    EXPECT_TRUE(Read(4) == large('e') && Read(5) == large('y'));
    for (u16 id = 6; id <= 128; ++id) EXPECT_EQ(Read(id), std::to_string(id));
  });
}

TEST_F(Settings, AFullBlockIsRotatedWithOnlyItsLiveRecords) {
  Provide(1, "kept");
  Provide(2, "erased");
  // Leaves ten bytes, which is exactly a record with six bytes of header and the four letters of
  // "fits". The next write finds no room and has to move to block 1.
  FillUpTo(6 + 4);
  AfterRestart([&] {
    Write(3, "fits");
    settings_flush();
    EXPECT_EQ(block(1)[0], 0xFF);
    Write(4, "rotates");
    Erase(2);
    EXPECT_TRUE(settings_flush());
    Erase(3);  // Finds the record at its new place.
    settings_flush();
  });
  // 0xF8 differs from 0xF9 by one cleared bit, so the old block can be retired in place. Block 1
  // was blank already, which is why no erase is counted.
  EXPECT_EQ(block(0)[0], 0xF8);
  EXPECT_EQ(block(1)[0], 0xF9);
  EXPECT_EQ(flash.erases(), 0u);
  AfterRestart([] {
    EXPECT_EQ(Read(1) + Read(2) + Read(3) + Read(4) + Read(FILLER), "kept" + ABSENT + ABSENT + "rotatesf");
  });
}

TEST_F(Settings, TheServiceJumpersEraseForgetsEverything) {
  Provide(1, "x");
  block(1)[0] = 0xF8;
  board.Run([&] {
    StartFlash();
    // The error makes the first call fail at block 1. The second must then succeed and leave both
    // blocks blank.
    flash.Inject(Fault::ERROR, 1);
    EXPECT_EQ(nv_flash_erase_all(), -1);
    EXPECT_EQ(nv_flash_erase_all(), 0);
  });
  EXPECT_EQ(board.console().Count("bf erased failed for block 1\n"), 1u);
  EXPECT_TRUE(std::ranges::all_of(area(), [](u8 byte) { return byte == 0xFF; }));
}

TEST_F(Settings, DumpsShowEveryRecordButTheCommunities) {
  Provide(0x17, "0123456789abcdefg");
  Provide(PRESET_SNMP_COMMUNITIES, "pw");
  AfterRestart([] {
    nv_dump_state();
    nv_dump_cache_contents(true);
  });
  // The first record starts at 4 and its data at 4 + 6 = 0x0a. With 17 bytes it ends at 0x1b, so
  // the data of the second starts at 0x21 and ends at 0x23, the last offset. The communities
  // appear as asterisks.
  for (const char* text :
       {"active_block: 0 next_block: 1 state[0]: 0xf9 state[1]: 0xff\n",
        "last_offset[0]: 0x23 last_offset[1]: 0x4\n", " 0017 0011 0000000a 00000004 ",
        "00000a: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\n00001a: 67\n000021: ** **\n"})
    EXPECT_TRUE(board.console().Contains(text)) << text;
}

TEST_F(Settings, WithoutAFlashTheyLiveInMemoryOnly) {
  flash.Fit({.device = 0x1234});
  AfterRestart([] {
    EXPECT_EQ(Write(7, "x"), 0);
    // The flush reports failure because nothing can be stored, yet the value stays readable from
    // memory.
    EXPECT_FALSE(settings_flush());
    EXPECT_EQ(Read(7), "x");
  });
}

}  // namespace
}  // namespace zmx::test
