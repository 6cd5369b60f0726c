// A lone controller that has started and is in control, in a frame with all its cards. Starting it takes as
// long as a thousand inputs, so it is kept from one to the next: a crash may need those before it.
#pragma once

#include "sim/peers/host.h"
#include "tests/fuzz/entry_point.h"
#include "tests/support/board.h"

namespace zmx::test::fuzz {

inline constexpr u16 TALVEX_PORT = 3737;

class Rig : public Board {
 public:
  enum class Mode { SLAVE, MASTER };

  // The one rig, for the next input. Now and then it is first seen to be well, or replaced by a new one.
  static Rig& Get(Mode mode = Mode::SLAVE);

  // The next input gets a new one.
  static void Discard();

  // Runs the frame, whose controller must not reset.
  void Pass(sim::Time duration);

  // The same until the condition holds, asking far more often than `RunUntil`. False when it never did.
  bool Await(const std::function<bool()>& condition, sim::Time limit);

  // Null when the controller does not accept it in time.
  sim::Host::Connection Open(u16 port, sim::Host& from);

  explicit Rig(Mode mode);

 private:
  void ExpectAnAnswer();

  unsigned inputs_ = 0;
};

}  // namespace zmx::test::fuzz
