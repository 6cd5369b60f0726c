// The fixture of driver and service tests: a frame whose top controller runs the firmware that is linked
// into the test, so that the test's own functions can run on it as threads and call anything.
//
//   Board board;
//   board.Run([] { sleep_ms(5); EXPECT_GE(tb_now_ms(), 5u); });
//
// The firmware's globals are fresh for every test and at every boot. Outside `Run` a test may read them,
// but may call nothing that touches the kernel or the bus.
#pragma once

#include <functional>
#include <string>

#include "tests/support/frame.h"

namespace zmx::test {

enum class Boot {
  KERNEL,    // Board start only, with the FPGA loaded: the test starts the services that it needs.
  FIRMWARE,  // The start-up sequence runs too, beside the test's threads.
};

class Board : public Frame {
 public:
  using Job = std::function<void()>;
  static constexpr int PRIORITY = 27;  // That of the start-up sequence.

  explicit Board(Boot boot = Boot::KERNEL, const Setup& setup = one_controller());
  explicit Board(const Setup& setup) : Board(Boot::KERNEL, setup) {}
  ~Board();

  // Runs the job as a thread, and the frame until it returns. Fails the test if it does not in time.
  void Run(Job job, sim::Time limit = 60s, int priority = PRIORITY);

  // The same, but the board may also reset or lose power first: then the result is false.
  bool TryRun(Job job, sim::Time limit = 60s, int priority = PRIORITY);

  // Runs the job as `Run` does, and returns what the console printed meanwhile.
  std::string Printed(Job job, sim::Time limit = 60s);

  // Sends the route log to the console as a saved setting, so that its lines show there.
  void LogToConsole();

  // Runs a job that must panic, and returns what was printed. The board then resets.
  std::string RunToPanic(Job job);

  // Starts a thread and returns, from the test or from another job. The flag is set when it has returned.
  std::shared_ptr<const bool> Spawn(Job job, int priority = PRIORITY);

  // Off and on again. The next job starts once the kernel runs.
  void PowerCycle();

 private:
  class Jobs;
  std::unique_ptr<Jobs> jobs_;
};

}  // namespace zmx::test
