// Bytes for a test to send or to store. Noise has no short period, so a piece that is lost, doubled or
// misplaced shows, and it differs from seed to seed. A repeated text makes a flood or a deep nest.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace zmx::test {

inline std::string noise(size_t size, unsigned seed = 1) {
  std::minstd_rand random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() >> 8);
  return bytes;
}

inline std::string repeated(std::string_view text, size_t count) {
  std::string all;
  all.reserve(text.size() * count);
  while (count-- > 0) all += text;
  return all;
}

}  // namespace zmx::test
