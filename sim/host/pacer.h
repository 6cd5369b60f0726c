// Ties simulated time to the wall clock. It never runs ahead; when the host cannot keep up it falls behind,
// and does not race to make that good.
#pragma once

#include <optional>

#include "sim/engine/engine.h"
#include "sim/host/poller.h"

namespace sim {

// Simulated seconds in a second; none for as many as the host manages.
using Speed = std::optional<double>;

// A positive number, or "max". Throws std::invalid_argument.
Speed parse_speed(const std::string& text);

class Pacer {
 public:
  Pacer(Engine& engine, Poller& poller, Speed speed) : engine_(engine), poller_(poller) { SetSpeed(speed); }

  void SetSpeed(Speed speed);

  // Serves the host's descriptors once, and runs the simulation for a short stretch.
  void Step();

 private:
  using Clock = std::chrono::steady_clock;

  Time Behind() const;

  Engine& engine_;
  Poller& poller_;
  Speed speed_;
  Clock::time_point wall_origin_;
  Time simulated_origin_{};
  Clock::time_point last_input_;
};

}  // namespace sim
