// The frame's ten fans, counted from 1, and the registers by which each controller's FPGA reaches them.
// Both controllers read the fans, each under its own protocol selectors. Only the one in control sets their
// speed; without one they run flat out.
#pragma once

#include <array>
#include <memory>

#include "sim/board/controller.h"

namespace sim {

struct Fan {
  // The first two speak the original protocols and have 16 speed levels; the others take a count.
  // A standard fan has no temperature sensor.
  enum class Kind { STANDARD, TWO_WIRE, FOUR_WIRE, VX };

  Kind kind = Kind::FOUR_WIRE;
  bool fitted = true;
  bool stalled = false;
  int temperature = 30;  // Of the air, in degrees Celsius.
};

class FanTray : Pinned {
 public:
  static constexpr int FAN_COUNT = 10;

  FanTray();
  ~FanTray();

  void Attach(Controller& controller);

  // A number that the frame does not have throws std::out_of_range.
  Fan& fan(int number) { return fans_.at(static_cast<size_t>(number - 1)); }
  const Fan& fan(int number) const { return fans_.at(static_cast<size_t>(number - 1)); }
  unsigned Rpm(int number) const;

 private:
  class Registers;

  std::array<Fan, FAN_COUNT> fans_{};
  std::vector<std::unique_ptr<Registers>> controllers_;
};

}  // namespace sim
