// The status word that input and output cards keep for each signal, and the rate that it names.
#pragma once

#include <array>

#include "arch/types.h"

namespace zmx {

// A rate is in Mbit/s, or one of these.
inline constexpr u16 RATE_NO_LOCK = 0;
inline constexpr u16 RATE_UNDETERMINED = 1;
inline constexpr u16 RATE_BYPASSED = 2;
inline constexpr u16 RATE_NO_CARD = 999;

class SignalStatus {
 public:
  constexpr explicit SignalStatus(u16 word) : word_(word) {}

  constexpr bool HasSignal() const { return (word_ & NO_SIGNAL) == 0; }
  constexpr bool IsBypassed() const { return (word_ & BYPASSED) != 0; }
  constexpr u16 Rate() const {
    return HasSignal() && (word_ & LOCKED) != 0 ? RATES[(word_ >> RATE_SHIFT) % RATES.size()] : RATE_NO_LOCK;
  }

 private:
  static constexpr u16 NO_SIGNAL = 1 << 0;
  static constexpr u16 LOCKED = 1 << 1;
  static constexpr u16 RATE_SHIFT = 3;
  static constexpr u16 BYPASSED = 1 << 6;
  static constexpr std::array<u16, 8> RATES = {143, 177, 270, 360, 540, 1485, 2970, RATE_UNDETERMINED};

  u16 word_;
};

}  // namespace zmx
