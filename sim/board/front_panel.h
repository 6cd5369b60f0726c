// What an operator sees and touches on a controller, apart from the display: the LEDs, the buzzer, the four
// buttons and the service jumper.
#pragma once

#include <string>

#include "sim/board/fpga.h"

namespace sim {

// Their lines of port C.
enum class Button : u32 { SHOW_NAME = 0x80, SHOW_ADDRESSES = 0x100, TAKE_CONTROL = 0x200, RESET = 0x10000 };

class FrontPanel : Pinned {
 public:
  FrontPanel(Mpc8270& chip, Fpga& fpga) : chip_(chip), fpga_(fpga) {}

  void Hold(Button button, bool down);
  void Press(Button button, Time duration);  // Returns at once; the button comes up later.
  void FitJumper(bool fitted);

  u32 leds() const;  // Bit n is LED n.
  bool Lit(unsigned led) const { return (leds() >> led & 1) != 0; }
  bool AlarmLit() const;
  bool Buzzing() const;

  // The names of the lit LEDs that have a meaning, with blanks between.
  std::string LitNames() const;

 private:
  u32 Word(u32 index) const { return fpga_.configured() ? fpga_.Word(index) : 0; }

  Mpc8270& chip_;
  Fpga& fpga_;
};

}  // namespace sim
