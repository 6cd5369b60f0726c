// An input card, and the signals that are plugged into it.
#pragma once

#include <array>

#include "sim/frame/cards/card.h"

namespace sim {

// The values are the cards' own codes.
enum class Rate : u8 { SD_143, SD_177, SD_270, SD_360, SD_540, HD_1485, HD_2970, UNDETERMINED, NO_SIGNAL };

// The status word of a receiver that is fed so.
constexpr u16 lock_status(Rate rate) {
  constexpr u16 LOCKED = 2;
  return rate == Rate::NO_SIGNAL ? 0 : static_cast<u16>(LOCKED | static_cast<u16>(rate) << 3);
}

class InputCard final : public Card {
 public:
  InputCard() : Card({489, INPUT, SIGNALS_PER_CARD, 0, 3, 9, 1, "HD/SD input"}) {
    rates_.fill(Rate::HD_1485);
  }

  Rate rate(unsigned channel) const { return rates_.at(channel); }
  void SetRate(unsigned channel, Rate rate) { rates_.at(channel) = rate; }

 private:
  static constexpr u8 SPACE_INPUT_STATUS = 33;
  static constexpr u16 TEMPERATURE = 20;
  static constexpr u16 NO_CARRIER = 1;

  u16 ReadOwn(u8 space, u16 index) const override {
    if (space == SPACE_STATUS) return ReadTemperatures(index, TEMPERATURE);
    if (space != SPACE_INPUT_STATUS || index >= rates_.size()) return 0;
    return rates_[index] == Rate::NO_SIGNAL ? NO_CARRIER : lock_status(rates_[index]);
  }

  std::array<Rate, SIGNALS_PER_CARD> rates_{};
};

}  // namespace sim
