// A signal's settings in the frame configuration, as the one word that the cards take.
#pragma once

#include "router/config/frame_config.h"

namespace zmx {

u16 input_settings_word(const CZMXFrameConfig& config, size_t input);
u16 output_settings_word(const CZMXFrameConfig& config, size_t output);

// Which of its own settings an output keeps, whatever its source's are.
u16 output_fixed_word(const CZMXFrameConfig& config, size_t output);

// `COUNT` such words, for the signals from `first` on.
template <size_t COUNT>
std::array<u16, COUNT> settings_block(u16 (&word)(const CZMXFrameConfig&, size_t),
                                      const CZMXFrameConfig& config, size_t first) {
  std::array<u16, COUNT> block{};
  for (size_t i = 0; i < COUNT; ++i) block[i] = word(config, first + i);
  return block;
}

}  // namespace zmx
