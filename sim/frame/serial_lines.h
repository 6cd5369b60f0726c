// The frame's serial connectors. S1-S4 and T1-T4 are wired to both controllers, which both listen and of
// which one should drive; each controller has an S5, an FT1 and an FT2 to itself.
#pragma once

#include <map>
#include <string>

#include "sim/board/controller.h"
#include "sim/board/serial_line.h"

namespace sim {

class SerialLines : Pinned {
 public:
  explicit SerialLines(Engine& engine) : engine_(engine) {}

  void Connect(Controller& controller);

  // Throws std::out_of_range when there is no such line.
  SerialLine& line(std::string_view name, Slot slot) { return lines_.at(Key(name, slot)); }

 private:
  static std::string Key(std::string_view name, Slot slot);
  SerialLine& Make(std::string_view name, Slot slot);

  Engine& engine_;
  std::map<std::string, SerialLine> lines_;
};

}  // namespace sim
