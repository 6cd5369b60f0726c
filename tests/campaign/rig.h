// The frame under a campaign, with the campaign's dice, its agenda and its journal. The top controller runs
// the linked firmware, so that its pools can be counted.
//
// All of the campaign acts between two steps of the engine, never from an event, and so may throw.
#pragma once

#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/board.h"

namespace zmx::test::campaign {

using sim::Time;

inline constexpr Slot SLOTS[] = {Slot::TOP, Slot::BOTTOM};

template <typename... Pieces>
std::string text(const Pieces&... pieces) {
  std::ostringstream out;
  (out << ... << pieces);
  return out.str();
}

// In seconds, to the millisecond.
std::string time_text(Time time);

// The frame has broken a promise.
struct Violation : std::runtime_error {
  template <typename... Pieces>
  explicit Violation(const Pieces&... pieces) : std::runtime_error(text(pieces...)) {}
};

// Anything that has to look at the frame after every step.
class Actor : sim::Pinned {
 public:
  virtual ~Actor() = default;
  virtual void Poll() = 0;
};

// Looks for a text in what a console prints.
class ConsoleWatch {
 public:
  ConsoleWatch(const Console& console, std::string_view text) : console_(console), text_(text) {}

  // Since the last call.
  bool Seen();

 private:
  const Console& console_;
  std::string_view text_;
  size_t read_ = 0;
};

class Rig : public Board {
 public:
  Rig(sim::u64 seed, bool master_mode);

  // One controller has been in control for all of the last step.
  bool HasSteadyControl() const { return steady_control_; }

  // Both ends are included.
  int Between(int least, int most);
  Time Between(Time least, Time most) { return least + dice_.Below(most - least + 1ns); }
  bool Chance(double probability) { return dice_.Chance(probability); }
  std::string RandomBytes(int count);
  template <typename Range>
  auto& OneOf(Range& range) {
    return range[static_cast<size_t>(Between(0, static_cast<int>(std::size(range)) - 1))];
  }

  void Add(Actor& actor) { actors_.push_back(&actor); }
  void Later(Time delay, std::function<void()> action) { agenda_.emplace(now() + delay, std::move(action)); }
  bool HasAgenda() const { return !agenda_.empty(); }

  // These run the frame, the agenda and the actors. `Until` tells whether the condition came to hold before
  // the limit passed; `Await` throws where it did not.
  void Pass(Time duration);
  bool Until(Time limit, const std::function<bool()>& condition);
  void Await(std::string_view what, Time limit, const std::function<bool()>& condition);

  // What happened since the last checks, for the report of a failure.
  void Note(std::string_view event) { journal_ += text(time_text(now()), "  ", event, '\n'); }
  const std::string& journal() const { return journal_; }
  void ClearJournal() { journal_.clear(); }

 private:
  void Step();

  sim::Random dice_;
  std::vector<Actor*> actors_;
  std::multimap<Time, std::function<void()>> agenda_;
  std::string journal_;
  bool steady_control_ = false;
};

}  // namespace zmx::test::campaign
