/*
 * Checks a console log that is kept in the clock chip's memory and so outlasts a power cycle. What
 * is printed in one run is the current log, and after a restart it becomes the previous one. The
 * clock must be initialised before the log, at every start.
 */
#include "report/console_log.h"

#include <gtest/gtest.h>

#include "board/rtc.h"
#include "kernel/print.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

class ConsoleLog : public testing::Test {
 protected:
  ConsoleLog() { board.Run(Start); }

  static void Start() {
    rtc_init();
    console_log_init();
  }

  void Restart() {
    board.PowerCycle();
    board.Run(Start);
  }

  // The text between the banners, or all of it when there are none.
  std::string Shown(void (*show)()) {
    std::string text = board.Printed(show);
    const size_t start = text.find("-\n\n");
    if (start == std::string::npos) return text;
    // The cut leaves the log's own last newline in the result; only the blank line before the
    // closing banner goes.
    return text.substr(start + 3, text.find("\n-----", start + 3) - start - 3);
  }

  Board board;
};

TEST_F(ConsoleLog, ShowsThisRunAndTheOneBefore) {
  EXPECT_EQ(Shown(console_log_show_previous), "No log info present\n");
  board.Run([] { printf("first run %d\n", 1); });
  EXPECT_EQ(Shown(console_log_show_current), "first run 1\n");

  Restart();
  board.Run([] {
    puts("second run");
    console_log_enable(false);
    puts("unrecorded");
  });
  EXPECT_EQ(Shown(console_log_show_previous), "first run 1\n");
  EXPECT_TRUE(board.console().Contains("| End of previous console log        |"));
  EXPECT_EQ(Shown(console_log_show_current), "second run\n");

  board.Run(console_log_clear);
  EXPECT_EQ(Shown(console_log_show_current), "No log info present\n");
}

TEST_F(ConsoleLog, AFullRingKeepsTheNewestBytes) {
  std::string text;
  for (int line = 0; text.size() < 30000; ++line) text += std::to_string(line) + " takes\n";
  text.resize(30000);
  board.Run([&] { console_log_putc(text.data(), static_cast<int>(text.size())); });

  const sim::Store& chip = board.top().memories().rtc;
  // After the mark come two big-endian positions in a ring of 24576 bytes. 30000 wraps to 5424
  // (0x1530), where writing goes on, and the oldest byte is at 5425 (0x1531). One place stays
  // unused, so 24575 bytes are kept.
  EXPECT_EQ(std::string(&chip[0], &chip[12]), "CONS_LOG\x15\x30\x15\x31");
  Restart();
  EXPECT_EQ(Shown(console_log_show_previous), text.substr(30000 - 24575));
}

TEST_F(ConsoleLog, ADamagedHeaderMeansNoLog) {
  // Byte 0 spoils the mark. Bytes 8 and 10 are the high bytes of the positions, and 0x60 there
  // makes them at least 24576, outside the ring.
  for (const size_t damaged : {0, 8, 10}) {
    board.Run([] { puts("lost"); });
    board.top().memories().rtc[damaged] = 0x60;
    Restart();
    EXPECT_EQ(Shown(console_log_show_previous), "No log info present\n") << damaged;
  }
}

}  // namespace
}  // namespace zmx::test
