/*
 * Makes the serial lines as controllers are connected and plugs their chips into them. The map's
 * key decides what is shared: a name alone gives both controllers one line, a name with the slot
 * gives each its own.
 */
#include "sim/frame/serial_lines.h"

#include "sim/board/peripherals.h"

namespace sim {

std::string SerialLines::Key(std::string_view name, Slot slot) {
  const bool shared = name != "S5" && !name.starts_with("FT");
  return std::string(name).append(shared ? "" : slot_name(slot));
}

SerialLine& SerialLines::Make(std::string_view name, Slot slot) {
  // The second controller to ask for S1 gets the line that the first one made.
  return lines_.try_emplace(Key(name, slot), engine_).first->second;
}

void SerialLines::Connect(Controller& controller) {
  constexpr std::array<std::string_view, Scc::COUNT> SCC_LINES = {"S1", "S2", "S3", "S4"};

  Peripherals& chips = controller.peripherals();
  for (size_t index = 0; index < SCC_LINES.size(); ++index)
    chips.sccs[index].PlugInto(Make(SCC_LINES[index], controller.slot()));
  for (FpgaUart& uart : chips.fpga_uarts) uart.PlugInto(Make(uart.wiring().line, controller.slot()));
}

}  // namespace sim
