// The front panel's display: it takes the bit stream on port C, keeps the dots of its four digits, and
// reads them back as text, as someone in front of the card would.
#pragma once

#include <array>
#include <string>

#include "sim/board/parallel_port.h"

namespace sim {

class Display final : ParallelPort::Listener, Pinned {
 public:
  explicit Display(ParallelPort& port);

  // Without trailing blanks. Dots that form no character read as '#'.
  std::string Text() const;

  void Blank() { digits_ = {}; }

 private:
  using Dots = std::array<u8, 5>;

  void OnPins(u32 levels, u32 changed) override;
  void Execute(u8 command);

  std::array<Dots, 4> digits_{};
  size_t digit_ = 0;
  u8 shifted_ = 0;
  unsigned bit_count_ = 0;
};

}  // namespace sim
