// From the boot loader to the first thread, and back there after a panic.
#include <gmock/gmock.h>

#include "base/assert.h"
#include "kernel/print.h"
#include "kernel/semaphore.h"
#include "kernel/trace.h"
#include "sim/board/mpc8270.h"
#include "startup/background_loop.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

Setup with_variable(const std::string& name, const char* value) {
  Setup setup = one_controller();
  setup.prepare = [=](Slot, sim::Memories& memories) {
    value != nullptr ? memories.SetVariable(name, value) : memories.UnsetVariable(name);
  };
  return setup;
}

TEST(BoardStart, PrintsTheBannerAndTheMapThenStartsTheKernel) {
  Frame frame;
  ASSERT_TRUE(frame.RunUntil([&] { return frame.top().DisplayText() == "F100"; }, 1s));
  for (const Slot slot : {Slot::TOP, Slot::BOTTOM}) {
    ASSERT_TRUE(frame.console(slot).WaitFor("starting the kernel\n"));
    EXPECT_THAT(
        frame.console(slot).history(),
        ContainsRegex(
            "ZMX-FC APPLICATION CODE\n.*Version 3.00 .*\n  space 00e8000000 size 0018000000 \"io\"\n.*"
            "\n    segment 00e9000000 size 0001000000 \"fpga\"\n.*0\\. PROD=ZMX-FC\n.*Product check OK"));
  }
}

TEST(BoardStart, FollowsTheEnvironment) {
  struct Case {
    const char* name;
    const char* value;
    const char* printed;
  };
  for (const Case& c : {
           Case{"BRDREV", "d", "00fe000000 size 0002000000 \"flash\"\nboard_rev = 5"},
           Case{"BRDREV", nullptr, "board_rev = 0.*BRDREV=1 \\(default\\)"},
           Case{"BRDREV", "a-revision-of-20-chs", "board_rev = 8.*\nBRDREV=a-revision-of-2\n"},
           Case{"BRDBLD", nullptr, "BRDBLD=0 \\(default\\)"},
           Case{"_MEMSIZE", "0x2000000", "total memory = 33554432"},
           Case{"_MEMSIZE", "4096", "total memory = 33292288"},
           Case{"_MEMSIZE", "lots", "total memory = 33292288"},
           Case{"SNMP_WRITE", "secret", "SNMP_WRITE=\\*+\n"},
           Case{"TRACE", "0x000000000000000000000000000000000021", "mask 21"},
       }) {
    Board board(with_variable(c.name, c.value));
    board.Run([] { printf("mask %x", trace_mask); });
    EXPECT_THAT(board.console().history(), ContainsRegex(c.printed));
  }
}

TEST(BoardStart, HaltsOnAnotherProductUntilTheWatchdogResets) {
  for (const auto& [product, complaint] :
       {std::pair<const char*, const char*>("zmx-fc", "ERROR: PROD is \"zmx-fc\", expecting \"ZMX-FC\"."),
        {"ZMX-FC and a great deal more than 32 characters", "PROD is \"ZMX-FC and a great deal more th\""},
        {nullptr, "PROD should be set to one of the following:\n  ZMX-FC\n"}}) {
    Frame frame(with_variable("PROD", product));
    frame.RunFor(2s);
    EXPECT_EQ(frame.top().DisplayText(), "PERR");
    EXPECT_THAT(frame.console().history(), HasSubstr(complaint));
    EXPECT_THAT(frame.console().history(), testing::EndsWith("System halted.\n"));
    frame.RunFor(1s);
    EXPECT_EQ(frame.top().boots(), 2u);
  }
}

TEST(Panic, ResetsThatControllerWithFreshGlobalsWhileTheOtherRunsOn) {
  Frame frame;
  frame.ExpectPanic();
  frame.RunFor(3s);
  frame.console().Clear();
  frame.top().chip().core().RaiseMachineCheck();

  ASSERT_TRUE(frame.console().WaitFor("starting the kernel"));
  EXPECT_THAT(
      frame.console().text(),
      ContainsRegex("panic.*: machine check exception\n.*STACK TRACEBACK:\nEND OF LINE\nrtx_reset entered"));
  EXPECT_EQ(frame.top().boots(), 2u);
  EXPECT_EQ(frame.bottom().boots(), 1u);
  frame.console().Clear();
  frame.RunFor(3s);
  EXPECT_THAT(frame.console().text(), Not(HasSubstr("panic")));  // A thread that was created twice would.
}

TEST(Panic, ListsEveryThread) {
  Board board;
  semaphore never;
  board.Spawn([&] { procure(&never, "waiting for ever"); }, 9);
  EXPECT_THAT(
      board.RunToPanic([] { panic("number %d", 7); }),
      ContainsRegex(
          "^panic\\[test\\]: number 7\nID NAME             S REASON               PR STACK    STSIZE\n"
          " 1 Timer4           X                       0 [0-9a-f]{8} 00020000\n"
          " 2 test             B waiting for ever      9 [0-9a-f]{8} 00020000\n"
          " 3 test             R                      27 "));
}

TEST(BackgroundLoop, ALatePassRunsAJobOnceAndKeepsItsPhase) {
  const u32 start = UINT32_MAX - 1000;
  Period job(start + 333, 1000);
  for (const auto& [elapsed, due] : {std::pair(333u, false),
                                     {334, true},
                                     {335, false},
                                     {2900, true},
                                     {2901, false},
                                     {3333, false},
                                     {3334, true}})
    EXPECT_EQ(job.Due(start + elapsed), due) << elapsed;
}

}  // namespace
}  // namespace zmx::test
