// The simulator's only source of chance. The same seed gives the same numbers on every host.
#pragma once

#include "sim/engine/types.h"

namespace sim {

class Random {
 public:
  explicit Random(u64 seed) : state_(seed) {}

  u64 Next() {
    u64 z = state_ += 0x9E3779B97F4A7C15;
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9;
    z = (z ^ z >> 27) * 0x94D049BB133111EB;
    return z ^ z >> 31;
  }

  u32 Below(u32 bound) { return static_cast<u32>(Next() % bound); }
  Time Below(Time bound) { return Time(Next() % static_cast<u64>(bound.count())); }
  bool Chance(double probability) { return static_cast<double>(Next() >> 11) < probability * 0x1p53; }

 private:
  u64 state_;
};

}  // namespace sim
