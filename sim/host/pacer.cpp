/*
 * Derives the simulated time that is due from an origin on each clock and the speed; `Step` waits
 * for input while the engine is ahead and runs it by what it is behind.
 */
#include "sim/host/pacer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sim {
namespace {

constexpr double FASTEST = 1e6;
constexpr Time LONGEST_STRETCH = 20ms;  // Simulated, between two looks at the descriptors.
constexpr Time BUSY_STRETCH = 1ms;      // Likewise, while a client is talking.
constexpr auto BUSY_FOR = 100ms;        // On the wall clock, after any input.
constexpr auto FORGIVEN_LAG = 250ms;

Time scaled(Time time, double factor) { return std::chrono::duration_cast<Time>(time * factor); }

}  // namespace

Speed parse_speed(const std::string& text) {
  if (text == "max") return std::nullopt;
  char* end = nullptr;
  const double speed = std::strtod(text.c_str(), &end);
  // Empty text reads as 0 and fails the range; the negated test also refuses NaN.
  if (*end != '\0' || !(speed >= 1 / FASTEST && speed <= FASTEST))
    throw std::invalid_argument("the speed must be a positive number or \"max\", not \"" + text + '"');
  return speed;
}

void Pacer::SetSpeed(Speed speed) {
  speed_ = speed;
  wall_origin_ = Clock::now();
  simulated_origin_ = engine_.now();
}

Time Pacer::Behind() const {
  return simulated_origin_ + scaled(Clock::now() - wall_origin_, *speed_) - engine_.now();
}

void Pacer::Step() {
  const Time stretch = Clock::now() - last_input_ < BUSY_FOR ? BUSY_STRETCH : LONGEST_STRETCH;
  // At speed 2, with a stretch of 20 ms and 5 ms behind, it waits (20 - 5) / 2 = 7.5 ms.
  const Time patience = speed_ ? std::clamp(scaled(stretch - Behind(), 1 / *speed_), 0ns, stretch) : 0ns;
  if (poller_.Poll(patience)) last_input_ = Clock::now();

  if (!speed_) return engine_.RunFor(stretch);
  const Time behind = Behind();
  engine_.RunFor(std::clamp(behind, 0ns, LONGEST_STRETCH));
  // New origins drop the lag; at speed 2 the limit is 500 simulated ms.
  if (behind > scaled(FORGIVEN_LAG, *speed_)) SetSpeed(speed_);
}

}  // namespace sim
