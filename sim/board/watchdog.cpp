/*
 * Calls reset_card_ once two seconds pass without a change on the strobe pin.
 */
#include "sim/board/watchdog.h"

namespace sim {
namespace {

constexpr u32 STROBE_PIN = 0x02000000;
constexpr Time PATIENCE = 2s;

}  // namespace

Watchdog::Watchdog(Mpc8270& chip, std::function<void()> reset_card)
    : engine_(chip.engine()), reset_card_(std::move(reset_card)), check_(engine_, [this] { Check(); }) {
  chip.port('C').Listen(STROBE_PIN, *this);
}

void Watchdog::Start() {
  last_strobe_ = engine_.now();
  Check();
}

void Watchdog::Check() {
  if (engine_.now() - last_strobe_ >= PATIENCE) return reset_card_();
  // A strobe at 1.5 s makes the check at 2 s wait on until 3.5 s.
  check_.At(last_strobe_ + PATIENCE);
}

}  // namespace sim
