// Interrupt threads, and the exceptions that end in a panic.
#include "kernel/interrupts.h"

#include <gmock/gmock.h>

#include "arch/bus.h"
#include "kernel/critical_section.h"
#include "kernel/data_breakpoint.h"
#include "kernel/memory.h"
#include "kernel/thread.h"
#include "kernel/timeout.h"
#include "kernel/traceback.h"
#include "sim/board/mpc8270.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;

// A device whose handler notes that it ran, and withdraws its request.
struct Requester {
  Board& board;
  std::string& log;
  int source;
  std::function<void()> work = [] {};

  void Attach(int level) {
    intr_attach(
        source, level, [](void* self) { static_cast<Requester*>(self)->Serve(); }, this);
    intr_enable(source);
  }
  void Request(bool asserted = true) { board.top().chip().interrupts().SetLine(source, asserted); }
  void Serve() {
    Request(false);
    log += std::string(kthread_current()->name.view()) + ' ';
    work();
  }
};

TEST(Interrupts, ALevelInterruptsOnlyLessUrgentThreads) {
  for (const auto& [priority, expected] : {std::pair(12, "thread PC3 "), std::pair(13, "PC3 thread ")}) {
    Board board;
    std::string log;
    Requester device{board, log, 3};
    const auto request = [&] {
      device.Attach(12);
      device.Request();
      cpu::spin(200'000);
      log += "thread ";
      sleep_ms(1);
    };
    board.Run(request, 1s, priority);
    EXPECT_EQ(log, expected);
  }
}

TEST(Interrupts, AreServedByLevelThenNumberAndNeverWhileDisabled) {
  Board board;
  std::string log;
  Requester first{board, log, 1}, second{board, log, 36}, urgent{board, log, 59}, disabled{board, log, 0};
  board.Run([&] {
    for (Requester* device : {&first, &second, &disabled}) device->Attach(12);
    urgent.Attach(5);
    intr_disable(disabled.source);
    const CriticalSection critical;
    for (Requester* device : {&second, &first, &urgent, &disabled}) device->Request();
  });
  EXPECT_EQ(log, "Timer1 PC1 MCC1 ");
}

TEST(Interrupts, AHandlerMayBlockAndItsNextRequestWaitsForIt) {
  Board board;
  std::string log;
  Requester device{board, log, 3, [&] { sleep_ms(5), log += "done "; }};
  board.Run([&] {
    device.Attach(12);
    device.Request();
    sleep_ms(1);
    device.Request();
    log += "thread ";
    sleep_ms(20);
  });
  EXPECT_EQ(log, "PC3 thread done PC3 done ");
}

TEST(Exceptions, AnAccessToNothingIsAMachineCheck) {
  Board board;
  const std::string report = board.RunToPanic([] { bus::read32(0x40000000); });
  EXPECT_THAT(report, ContainsRegex("MACHINE CHECK: SRR0=.*R24: .*TESCR1=80000000.*machine check exception"));
}

TEST(Exceptions, AFailedAssertionNamesItsPlace) {
  Board board;
  EXPECT_THAT(
      board.RunToPanic([] { intr_attach(64, 0, nullptr, nullptr); }),
      ContainsRegex("assertion \"source >= 0 .*\" failed: file \"firmware/kernel/interrupts.cpp\" line "
                    "[0-9]+ function \"int zmx::intr_attach.*\npanic\\[test\\]: abort"));
}

[[gnu::noinline]] void descend(int depth) {
  volatile char frame[4096] = {};
  kthread_stack_check();
  if (depth > 0) descend(depth - 1);
  frame[0] = frame[1];
}

TEST(Exceptions, AStackThatRunsOutIsCaught) {
  Board board;
  EXPECT_THAT(board.RunToPanic([] { descend(100'000); }), HasSubstr("panic[test]: stack underflow"));
}

TEST(Exceptions, CriticalSectionCallsNest) {
  ExceptionFrame frame{};
  frame.srr1 = MSR_EE;
  for (const uintptr_t result : {MSR_EE, 0u}) {
    frame.gpr[0] = cpu::SYSTEM_CALL_ENTER_CRITICAL;
    exc_system_call(frame);
    EXPECT_EQ(frame.gpr[3], result);
  }
  frame.gpr[0] = cpu::SYSTEM_CALL_LEAVE_CRITICAL;
  exc_system_call(frame);
  EXPECT_EQ(frame.srr1, MSR_EE);
}

TEST(Exceptions, TheDataBreakpointStepsOverLoadsAndStores) {
  Board board;
  board.Run([&] {
    const u32 data = pmem_alloc_page();
    ExceptionFrame frame{};
    frame.gpr[3] = 0x1234ABCD;
    frame.gpr[4] = data + 8;
    frame.gpr[5] = 2;
    emulate_load_or_store(0x9464FFF8, frame);  // stwu r3,-8(r4)
    emulate_load_or_store(0x7CC42AAE, frame);  // lhax r6,r4,r5
    emulate_load_or_store(0x38600000, frame);  // li r3,0
    EXPECT_EQ(bus::read32(data), 0x1234ABCDu);
    EXPECT_EQ(frame.gpr[4], data);
    EXPECT_EQ(frame.gpr[6], 0xFFFFABCDu);
    EXPECT_EQ(frame.srr0, 8u);
  });
  EXPECT_THAT(board.console().text(),
              ContainsRegex("stwu %r3=1234abcd,-8\\(%r4=.{8}\\)\nlhax %r6,%r4=.{8},%r5=00000002\n"));
}

TEST(Traceback, FollowsOnlyLinksThatRiseWithinTheStack) {
  Board board;
  board.Run([] {
    const u32 stack = pmem_alloc_page();
    for (const u32 last_link : {0u, stack, stack + 34, stack + PAGE_BYTES, 0x40000000u}) {
      bus::write32(stack, stack + 16);
      bus::write32(stack + 16, last_link);
      std::vector<u32> frames;
      walk_stack(stack, stack, stack + PAGE_BYTES,
                 [&](const StackFrame& frame) { frames.push_back(frame.address); });
      EXPECT_THAT(frames, ElementsAre(stack, stack + 16)) << last_link;
    }
  });
}

}  // namespace
}  // namespace zmx::test
