// Bytes for a test to send or to store. They have no short period, so a piece that is lost, doubled or
// misplaced shows, and they differ from seed to seed.
#pragma once

#include <random>
#include <string>

namespace zmx::test {

inline std::string noise(size_t size, unsigned seed = 1) {
  std::minstd_rand random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() >> 8);
  return bytes;
}

}  // namespace zmx::test
