/*
 * Runs a test's functions as threads inside the linked firmware. An added job is queued and an
 * interrupt line raised; the firmware's handler then empties the queue and starts a thread for
 * each order, which sets a shared flag once its job has returned. The test's side advances the
 * frame until it sees that flag, a loss of power or a new boot. The queue outlives a restart but
 * the workers do not, so a job that is added while the board is off starts in the next boot.
 */
#include "tests/support/board.h"

#include <gtest/gtest.h>

#include <deque>

#include "arch/exceptions.h"
#include "kernel/interrupts.h"
#include "kernel/scheduler.h"
#include "report/logger.h"
#include "sim/board/fpga.h"
#include "sim/engine/image.h"
#include "startup/board_start.h"
#include "tests/support/linked_firmware.h"

namespace zmx::test {
namespace {

// A timer that the firmware does not use. Jobs come in through its interrupt, so none is ever polled for.
constexpr int JOB_SOURCE = 62;

}  // namespace

// The test's side of the boot, and the threads that run its jobs.
class Board::Jobs {
 public:
  // Each load resets the firmware's globals, so every boot begins with fresh ones.
  class LinkedImage final : public sim::Image {
    hosted::Entry Load() override {
      reset_linked_firmware();
      return Start;
    }
  };

  Jobs(sim::Controller& controller, Boot boot) : controller_(controller), boot_(boot) { instance_ = this; }

  std::shared_ptr<const bool> Add(Job job, int priority) {
    queue_.push_back({std::move(job), priority, std::make_shared<bool>(false)});
    controller_.chip().interrupts().SetLine(JOB_SOURCE, true);
    return queue_.back().done;
  }

  // Removes an order that no thread has taken yet. Otherwise it would run at the next boot, when
  // the variables its job refers to may be gone.
  void Withdraw(const bool* done) {
    std::erase_if(queue_, [&](const Order& order) { return order.done.get() == done; });
  }

 private:
  struct Order {
    Job job;
    int priority = 0;
    std::shared_ptr<bool> done;
  };

  // The kernel holds a pointer to the thread record, so a worker must not move. A deque keeps its
  // elements in place when it grows at the end.
  struct Worker {
    kthread thread;
    Order order;
  };

  static void Start(int argc, const char* const* argv, const char* const* environment,
                    const hosted::BoardCalls* calls) {
    Jobs& self = *instance_;
    // The threads of the previous boot are gone, so their records must not be reused.
    self.workers_.clear();
    hosted::attach(*calls);
    zmx::environ = environment;
    board_prepare(argc, argv);
    if (self.boot_ == Boot::FIRMWARE) {
      create_init_thread();
    } else {
      self.controller_.fpga().SetConfigured(true);
    }
    intr_enable(intr_attach(JOB_SOURCE, 0, Dispatch, nullptr));
    // Takes the level from the queue: high for jobs that were added while the board was down, low
    // if they have been withdrawn since.
    self.controller_.chip().interrupts().SetLine(JOB_SOURCE, !self.queue_.empty());
    rtx_start();
  }

  static void Dispatch(void* /*unused*/) {
    Jobs& self = *instance_;
    // Lowered before the queue is emptied, so that a job added later raises the line anew.
    self.controller_.chip().interrupts().SetLine(JOB_SOURCE, false);
    while (!self.queue_.empty()) {
      Order order = std::move(self.queue_.front());
      self.queue_.pop_front();
      Worker& worker = self.IdleWorker();
      worker.order = std::move(order);
      kthread_start(&worker.thread, worker.order.priority, Work, &worker);
    }
  }

  Worker& IdleWorker() {
    for (Worker& worker : workers_)
      if (worker.thread.state == ThreadState::EXITED) return worker;
    Worker& worker = workers_.emplace_back();
    kthread_init_record(&worker.thread, "test");
    return worker;
  }

  static int Work(void* worker) {
    // The reference stays valid because a worker gets its next order only after its thread has
    // exited.
    const Order& order = static_cast<Worker*>(worker)->order;
    order.job();
    *order.done = true;
    return 0;
  }

  static inline Jobs* instance_;  // There is one linked firmware, so there is one board at a time.

  sim::Controller& controller_;
  Boot boot_;
  std::deque<Order> queue_;
  std::deque<Worker> workers_;
};

Board::Board(Boot boot, const Setup& setup)
    : Frame(setup,
            [](Slot slot) {
              return slot == Slot::TOP ? std::make_unique<Jobs::LinkedImage>() : LoadableImage(slot);
            }),
      jobs_(std::make_unique<Jobs>(top(), boot)) {}

Board::~Board() = default;

std::shared_ptr<const bool> Board::Spawn(Job job, int priority) {
  return jobs_->Add(std::move(job), priority);
}

bool Board::TryRun(Job job, sim::Time limit, int priority) {
  const unsigned boots = top().boots();
  const std::shared_ptr<const bool> done = Spawn(std::move(job), priority);
  // A panic also ends the wait, through the boot count. That is why the result is the flag and not
  // `ended`.
  const bool ended = RunUntil([&] { return *done || !top().powered() || top().boots() != boots; }, limit);
  jobs_->Withdraw(done.get());
  if (!ended) {
    ADD_FAILURE() << "the job did not return in time";
    top().PowerOff();  // The job must not outlive what it refers to.
  }
  return *done;
}

void Board::Run(Job job, sim::Time limit, int priority) {
  EXPECT_TRUE(TryRun(std::move(job), limit, priority)) << "the job did not run to its end";
}

std::string Board::Printed(Job job, sim::Time limit) {
  console().Clear();
  Run(std::move(job), limit);
  return std::string(console().text());
}

void Board::LogToConsole() {
  Run([] {
    CLogger& log = CLogger::Instance();
    log.SetFlags(LOG_CONSOLE);
    log.SaveSettings();
    log.LoadSettings();
    log.ApplySettings();
  });
}

std::string Board::RunToPanic(Job job) {
  ExpectPanic();
  // An empty job waits until the kernel is up, so what the boot printed is cleared and not
  // returned with the panic.
  Run([] {});
  console().Clear();
  EXPECT_FALSE(TryRun(std::move(job))) << "the job did not panic";
  return std::string(console().text());
}

void Board::PowerCycle() {
  top().PowerOff();
  top().PowerOn();
}

}  // namespace zmx::test
