// The processor's parallel ports. Unrelated drivers share each register (port C carries the watchdog, the
// display, SPI and MDIO), so every change is made with interrupts off. Any context.
#pragma once

#include "arch/mpc8270.h"

namespace zmx {

// Pins are masks in the 32-bit registers. The manual numbers them from the most significant bit.
constexpr u32 port_pin(u32 number) { return 0x80000000 >> number; }

class ParallelPort {
  static constexpr u32 FIRST_PORT = 0x10D00;  // Port A's registers; each later port follows.
  static constexpr u32 PORT_SIZE = 0x20;

 public:
  enum class Direction { IN, OUT };
  enum class Option { FIRST, SECOND };  // Which of a pin's two dedicated functions.

  constexpr explicit ParallelPort(u32 index)
      : registers_(internal_registers.At(FIRST_PORT + index * PORT_SIZE)) {}

  void MakeInputs(u32 pins) const;
  void MakeOutputs(u32 pins) const;  // Push-pull.
  void Dedicate(u32 pins, Direction direction, Option option) const;

  u32 Read() const;
  bool IsHigh(u32 pin) const { return (Read() & pin) != 0; }

  void Write(u32 pins, u32 levels) const;
  void Set(u32 pins) const { Write(pins, pins); }
  void Clear(u32 pins) const { Write(pins, 0); }
  void Pulse(u32 pins) const;  // High, then low.

 private:
  RegisterBlock registers_;
};

inline constexpr ParallelPort port_a{0};
inline constexpr ParallelPort port_b{1};
inline constexpr ParallelPort port_c{2};
inline constexpr ParallelPort port_d{3};

}  // namespace zmx
