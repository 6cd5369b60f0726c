// Simulated time: one queue of events, and the processors that run between them, all on one host thread.
//
// A processor runs up to MAX_LEAD ahead of another, so a model may see `now()` step back by that much from
// one call to the next. Events fire in order of time and, at one time, in the order they were set.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "sim/engine/random.h"
#include "sim/engine/types.h"

namespace sim {

class Engine;

// An event that can be set again and again without allocating.
class Timer : Pinned {
 public:
  Timer(Engine& engine, std::function<void()> action) : engine_(engine), action_(std::move(action)) {}
  ~Timer() { Cancel(); }

  // Both replace an earlier setting.
  void At(Time when);
  void After(Time delay);
  void Cancel();

  bool armed() const { return slot_ != UNARMED; }
  Time when() const { return when_; }

 private:
  friend class Engine;
  static constexpr size_t UNARMED = ~size_t{0};

  Engine& engine_;
  std::function<void()> action_;
  Time when_{};
  u64 order_ = 0;
  size_t slot_ = UNARMED;  // Its place in the engine's heap.
};

// Something that keeps its own time and runs until the engine's horizon: a processor.
class Runner : Pinned {
 public:
  virtual ~Runner() = default;

 protected:
  friend class Engine;
  virtual void Run() = 0;

  Time resume_at_ = NEVER;
};

class Engine : Pinned {
 public:
  static constexpr Time MAX_LEAD = 100us;

  explicit Engine(u64 seed) : random_(seed) {}

  Time now() const { return now_; }
  Random& random() { return random_; }

  // A single event. Whatever the action refers to must outlive it; a model that can be reset uses a Timer.
  void After(Time delay, std::function<void()> action);

  // Not from inside an event or a bus access.
  void RunTo(Time end);
  void RunFor(Time duration) { RunTo(now_ + duration); }

  // Asks after every `step`. False when the limit passed first.
  bool RunUntil(const std::function<bool()>& condition, Time limit, Time step = 1ms);

  // For processors.
  void Add(Runner& runner) { runners_.push_back(&runner); }
  void Wake(Runner& runner, Time when);  // It resumes then, if it was to resume later.
  bool IsRunning(const Runner& runner) const { return running_ == &runner; }
  Time horizon() const { return horizon_; }
  void Advance(Time duration) { now_ += duration; }
  void Interrupt() { horizon_ = Time::min(); }  // The running processor must come back at once.

 private:
  friend class Timer;

  struct OneShot {
    explicit OneShot(Engine& engine);
    std::function<void()> action;
    Timer timer;
  };

  void Insert(Timer& timer);
  void Remove(Timer& timer);
  void Settle(size_t slot, Timer* timer);
  void Resume(Runner& runner, Time horizon);

  Time now_{};
  Time horizon_{};
  Runner* running_ = nullptr;
  Random random_;
  u64 next_order_ = 0;
  std::vector<Runner*> runners_;
  std::vector<Timer*> heap_;
  std::vector<OneShot*> spare_one_shots_;
  std::deque<OneShot> one_shots_;  // After the heap, which their destructors use.
};

}  // namespace sim
