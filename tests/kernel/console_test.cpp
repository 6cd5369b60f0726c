// The console device, the baud-rate divisors and the clocks that are built on the time base.
#include "kernel/console.h"

#include <gmock/gmock.h>

#include "arch/cpu.h"
#include "kernel/boot_environment.h"
#include "kernel/clocks.h"
#include "kernel/print.h"
#include "kernel/profile.h"
#include "kernel/time_of_day.h"
#include "kernel/timeout.h"
#include "kernel/trace.h"
#include "sim/board/console_uart.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

// Global, because the hooks are plain functions that cannot capture a local string.
std::string seen;  // By the hooks.

TEST(Console, SendsLineEndsAsTwoBytesAtLineRateAndShowsThemToItsHooks) {
  Board board;
  board.Run([&] {
    seen.clear();
    board.console().Clear();
    cn_set_prewrite_hook(
        [](const char* buffer, int length) { seen += '<' + std::string(buffer, length) + '>'; });
    cn_set_output_tap([](char byte) { seen += byte; });
    const sim::Time start = board.now();
    printf("a\nb");
    // Three characters make four bytes on the line, as the line end goes out as CR and LF: 4 * 90
    // = 360 microseconds, give or take 20.
    EXPECT_NEAR((board.now() - start) / 1us, 4 * 90, 20);
    trace_mask = TRACE_FLINK;
    // From here on the hooks still see what is printed, but the line does not: "on" is in the
    // hooks' string and missing from the console's text. "off" reaches neither, since its bit is
    // not in the mask.
    cn_disable_output();
    trace_printf(TRACE_TAKE, "off");
    trace_printf(TRACE_FLINK, "on");
  });
  // The prewrite hook gets the buffer whole and unchanged before the tap gets its bytes one by
  // one, with the CR added.
  EXPECT_EQ(seen, "<a\nb>a\r\nb<on>on");
  EXPECT_EQ(board.console().text(), "a\nb");
}

TEST(Console, ReadsAPasteWholeWithTheHookFirstAndErrorsMarked) {
  Board board;
  board.Run([&] {
    EXPECT_FALSE(condev_poll());
    board.console().Type("0123456789");
    board.top().console().TypeWithFramingError('x');
    // Time for all eleven characters to arrive before the first is read, so the driver has to keep
    // them.
    sleep_ms(5);
    seen = "h";
    condev_set_poll_hook([] { return !seen.empty(); });
    // Hands out the "h" and empties the string, after which the poll hook reports nothing and
    // reading goes on from the device. That makes 1 + 10 + 1 = 12 keys, the last being 0xFF in
    // place of the damaged x.
    condev_set_getc_hook([]() -> int { return std::exchange(seen, "")[0]; });
    std::string keys;
    while (keys.size() < 12) keys += static_cast<char>(condev_getc());
    EXPECT_EQ(keys, "h0123456789\xFF");
  });
}

TEST(Console, TheOtherDeviceCallsItsHooksAroundEachByte) {
  Board board;
  board.Run([&] {
    seen.clear();
    cninit(CONSOLE_SMC, 0);
    cn_set_device_hooks([] { seen += '('; }, [] { seen += ')'; });
    printf("ok");
  });
  EXPECT_EQ(seen, "()()");
  EXPECT_TRUE(board.console().text().ends_with("ok"));
}

TEST(Console, AStuckTransmitterEndsInAResetNotInAHang) {
  Board board;
  board.Run([] {});
  board.top().console().StickTransmitter(true);
  // The job never finishes, because the reset takes it down; the two boots are the first start and
  // that reset.
  EXPECT_FALSE(board.TryRun([] { putchar('x'); }));
  EXPECT_EQ(board.top().boots(), 2u);
}

TEST(BaudRate, TheNearestUsableDivisorIsChosen) {
  struct Case {
    u32 baud;
    u32 generator_word;
    u32 oversampling;
    u32 error;
  };
  Board board;
  board.Run([] {
    u32 word = 0;
    // The result is the distance from the wanted rate in baud. The default divisor misses 115200
    // by 3593, and the search below comes within 540 by changing the oversampling too.
    EXPECT_EQ(brg_divisor_default(115200, &word), 3593u);
    EXPECT_EQ(word, 13u << 1);
    for (const Case& c : {Case{115200, 26 << 1, 1, 540}, Case{300, 650 << 1 | 1, 1, 0},
                          Case{0, 4095 << 1 | 1, 3, BAUD_RATE_IMPOSSIBLE},
                          Case{UINT32_MAX, 4095 << 1 | 1, 3, BAUD_RATE_IMPOSSIBLE}}) {
      u32 bits = 0;
      EXPECT_EQ(brg_divisor(c.baud, &word, &bits), c.error) << c.baud;
      EXPECT_EQ(word, c.generator_word) << c.baud;
      // The same code goes into two neighbouring fields: 1 gives 0x4000 + 0x10000 = 0x14000.
      EXPECT_EQ(bits, c.oversampling << 14 | c.oversampling << 16) << c.baud;
    }
  });
}

TEST(TimeOfDay, RunsOnFromWhereItWasSetAlsoAfter2038) {
  Board board;
  board.Run([] {
    // Beyond 2147483647, the last second that a signed 32-bit count can hold, but within an
    // unsigned one.
    timeval now{.tv_sec = 4'000'000'000, .tv_usec = 500'000};
    settimeofday(&now);
    sleep_s(2);
    gettimeofday(&now);
    EXPECT_EQ(now.tv_sec, 4'000'000'002u);
    EXPECT_NEAR(now.tv_usec, 500'500, 600);
  });
}

TEST(Profile, ABlockAddsItsRunsAndItsTime) {
  Board board;
  ProfileRecord record{__FILE__, __LINE__, "block"};
  board.Run([&] {
    for (int i = 0; i < 2; ++i) {
      const TimedBlock timed(record);
      cpu::spin(100 * cpu::SPIN_TURNS_PER_US);
    }
  });
  EXPECT_EQ(record.count, 2u);
  // Each run spins for 100 microseconds, which is 2500 ticks, and adds its time when the block is
  // left.
  EXPECT_NEAR(record.total, 2 * 2500, 50);
}

TEST(BootEnvironment, MatchesWholeNamesAndTheFirstOfTwo) {
  auto setup = one_controller();
  setup.prepare = [](Slot, sim::Memories& memories) {
    // "BRDREV=F" merely begins with the name and "BRD" has no value, so a search for BRD must pass
    // over both and stop at "first".
    memories.environment = {"PROD=ZMX-FC", "BRDREV=F", "BRD", "BRD=first", "BRD=second"};
  };
  Board board(setup);
  board.Run([] {
    EXPECT_STREQ(bootenv_find("BRD"), "first");
    EXPECT_EQ(bootenv_find("brd"), nullptr);
    char value[] = "#####";
    // With room for three, exactly three characters are copied and no terminator is added, so the
    // rest of the buffer stays.
    EXPECT_STREQ(bootenv_get("BRD", value, 3), "fir##");
  });
}

}  // namespace
}  // namespace zmx::test
