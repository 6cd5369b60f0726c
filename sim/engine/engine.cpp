/*
 * Drives simulated time from one loop. RunTo compares the first timer in the heap with the runner
 * that is to resume soonest, then fires the one or lets the other run up to a horizon. Setting a
 * timer or waking a runner lowers that horizon, so whoever is running comes back in time. Single
 * events borrow a pooled timer and so take the same path as any other.
 */
#include "sim/engine/engine.h"

#include <algorithm>

namespace sim {

void Timer::At(Time when) {
  // The heap is ordered by `when_`, so the timer has to leave it before that key changes.
  Cancel();
  when_ = when;
  engine_.Insert(*this);
}

void Timer::After(Time delay) { At(engine_.now() + delay); }

void Timer::Cancel() {
  if (armed()) engine_.Remove(*this);
}

void Engine::Insert(Timer& timer) {
  timer.order_ = next_order_++;
  heap_.push_back(&timer);
  Settle(heap_.size() - 1, &timer);
  horizon_ = std::min(horizon_, timer.when_);
}

void Engine::Remove(Timer& timer) {
  Timer* const last = heap_.back();
  heap_.pop_back();
  // The last timer fills the hole; when the removed one was last, there is no hole.
  if (last != &timer) Settle(timer.slot_, last);
  timer.slot_ = Timer::UNARMED;
}

// Puts the timer into the hole at `slot`, moving the hole up or down until the heap is in order.
void Engine::Settle(size_t slot, Timer* timer) {
  const auto before = [](const Timer* a, const Timer* b) {
    return a->when_ != b->when_ ? a->when_ < b->when_ : a->order_ < b->order_;
  };
  const auto move_hole_to = [&](size_t other) {
    heap_[slot] = heap_[other];
    heap_[slot]->slot_ = slot;
    slot = other;
  };
  while (slot > 0 && before(timer, heap_[(slot - 1) / 2])) move_hole_to((slot - 1) / 2);
  // The children of slot 2 are 5 and 6; the earlier one moves up, if it comes before the timer.
  for (size_t child = 2 * slot + 1; child < heap_.size(); child = 2 * slot + 1) {
    if (child + 1 < heap_.size() && before(heap_[child + 1], heap_[child])) ++child;
    if (!before(heap_[child], timer)) break;
    move_hole_to(child);
  }
  heap_[slot] = timer;
  timer->slot_ = slot;
}

void Engine::After(Time delay, std::function<void()> action) {
  if (spare_one_shots_.empty()) {
    // A deque that grows at its end leaves its elements in place, so these pointers stay good.
    OneShot* const fresh = &one_shots_.emplace_back(*this);
    spare_one_shots_.push_back(fresh);
  }
  OneShot* const event = spare_one_shots_.back();
  spare_one_shots_.pop_back();
  event->action = std::move(action);
  event->timer.After(delay);
}

Engine::OneShot::OneShot(Engine& engine)
    : timer(engine, [this, &engine] {
        // Back among the spares only after the action returns: an action that sets another event
        // must not be given this one.
        std::exchange(action, nullptr)();
        engine.spare_one_shots_.push_back(this);
      }) {}

void Engine::Wake(Runner& runner, Time when) {
  runner.resume_at_ = std::min(runner.resume_at_, when);
  horizon_ = std::min(horizon_, when + MAX_LEAD);
}

void Engine::Resume(Runner& runner, Time horizon) {
  // If another runner resumes at 500 us, this one may run to 600 us at most.
  for (const Runner* other : runners_)
    if (other != &runner) horizon = std::min(horizon, other->resume_at_ + MAX_LEAD);
  now_ = runner.resume_at_;
  horizon_ = horizon;
  running_ = &runner;
  runner.Run();
  running_ = nullptr;
}

void Engine::RunTo(Time end) {
  for (;;) {
    Runner* first = nullptr;
    for (Runner* runner : runners_)
      if (first == nullptr || runner->resume_at_ < first->resume_at_) first = runner;
    const Time next_runner = first != nullptr ? first->resume_at_ : NEVER;
    const Time next_event = heap_.empty() ? NEVER : heap_.front()->when_;

    // At equal times the event goes before the runner. An event due exactly at `end` still fires,
    // while a runner due then waits for the next call.
    if (next_event <= next_runner && next_event <= end) {
      Timer& timer = *heap_.front();
      // Disarmed before it fires, so that the action can set the same timer again.
      Remove(timer);
      now_ = next_event;
      timer.action_();
    } else if (next_runner < end) {
      Resume(*first, std::min(next_event, end));
    } else {
      now_ = end;
      return;
    }
  }
}

bool Engine::RunUntil(const std::function<bool()>& condition, Time limit, Time step) {
  const Time end = now_ + limit;
  while (!condition()) {
    if (now_ >= end) return false;
    RunTo(std::min(now_ + step, end));
  }
  return true;
}

}  // namespace sim
