// A crosspoint card: one half of one of a frame's three paths. It knows from its map which pin leads to which
// output, and it passes nothing until it has the map, a crosspoint, and the word that lets it drive the pin.
// Inputs and outputs count from 0.
#pragma once

#include <array>
#include <deque>

#include "sim/frame/cards/card.h"

namespace sim {

inline constexpr unsigned PATH_COUNT = 3;
inline constexpr unsigned REFERENCE_COUNT = 2;

// An output's redundancy word.
struct RedundancyWord {
  u16 bits = 0;

  bool Selects(unsigned path) const { return (bits >> path & 1) != 0; }
  bool Drives(unsigned path) const { return (bits >> (PATH_COUNT + path) & 1) != 0; }
};

class CrosspointCard final : public Card {
 public:
  static constexpr unsigned LINES = 2048;  // The outputs and, at the top, the monitor buses.

  // Cards 0 and 1 make path 0, and so on. The even one has the lower half of the pins.
  explicit CrosspointCard(unsigned index);

  unsigned path() const { return index_ / 2; }

  // The input on an output's pin, if this card drives one.
  std::optional<unsigned> Carries(unsigned output) const;

  bool Switching() const { return !waiting_[0].empty() || !waiting_[1].empty(); }

  // Broadcasts. A crosspoint waits for the switching point whose count was announced before it.
  void Announce(unsigned reference, unsigned count) { announced_.at(reference) = count; }
  void SetCrosspoint(u16 line, u16 source);
  void SetRedundancy(unsigned output, RedundancyWord word);
  void OnSwitchingPoint(unsigned reference, unsigned count);

 private:
  struct Line {
    std::optional<u16> source;
    std::optional<u16> pin;
    bool driving = false;
  };
  struct Waiting {
    u16 line;
    u16 source;
    std::optional<unsigned> count;
  };

  u16 ReadOwn(u8 space, u16 index) const override;
  void OnWrite(u8 space, u16 first, RegisterValues values) override;
  void OnReset() override;
  unsigned ReferenceOf(u16 line) const;

  unsigned index_;
  std::vector<Line> lines_;
  std::array<u16, SIGNALS_PER_FRAME> last_driver_{};  // By pin: two outputs may share one.
  std::array<std::optional<unsigned>, REFERENCE_COUNT> announced_{};
  std::array<std::deque<Waiting>, REFERENCE_COUNT> waiting_;
};

}  // namespace sim
