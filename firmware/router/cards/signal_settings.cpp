#include "router/cards/signal_settings.h"

namespace zmx {
namespace {

constexpr u16 RECLOCKING_OFF = 1 << 0;
constexpr u16 AUTO_BYPASS = 1 << 1;
constexpr u16 DISABLE_177 = 1 << 2;
constexpr u16 DETECT_STANDARD = 1 << 3;
constexpr u16 STANDARD_SHIFT = 4;
constexpr u16 STANDARD_MASK = 7;
constexpr u16 SLEW_RATE = 1 << 7;
constexpr u16 PLANE_SHIFT = 8;

struct Settings {
  u8 reclocking;
  u8 auto_bypass;
  u8 disable_177;
  u8 forced_standard;
  u8 slew_rate;
  u8 timing_plane;
};

u16 word_of(const Settings& settings) {
  int word = settings.timing_plane << PLANE_SHIFT;
  if (settings.reclocking == 0) word |= RECLOCKING_OFF;
  if (settings.auto_bypass != 0) word |= AUTO_BYPASS;
  if (settings.disable_177 != 0) word |= DISABLE_177;
  if (settings.slew_rate != 0) word |= SLEW_RATE;
  word |= settings.forced_standard == 0 ? DETECT_STANDARD
                                        : ((settings.forced_standard - 1) & STANDARD_MASK) << STANDARD_SHIFT;
  return static_cast<u16>(word);
}

// From bit 0 up.
constexpr OutputAttribute CZMXFrameConfig::*FIXED_FLAGS[] = {
    &CZMXFrameConfig::fixedReclocking, &CZMXFrameConfig::fixedAutoBypass, &CZMXFrameConfig::fixedDisable177,
    &CZMXFrameConfig::fixedStandard,   &CZMXFrameConfig::fixedSlewRate,   &CZMXFrameConfig::fixedTimingPlane,
    &CZMXFrameConfig::outputHighDrive,
};

}  // namespace

u16 input_settings_word(const CZMXFrameConfig& config, size_t input) {
  return word_of({config.inputReclocking[input], config.inputAutoBypass[input], config.inputDisable177[input],
                  config.inputForceStd[input], config.inputSlewRate[input], config.inputTimingPlane[input]});
}

u16 output_settings_word(const CZMXFrameConfig& config, size_t output) {
  return word_of({config.outputReclocking[output], config.outputAutoBypass[output],
                  config.outputDisable177[output], config.outputForceStd[output],
                  config.outputSlewRate[output], config.outputTimingPlane[output]});
}

u16 output_fixed_word(const CZMXFrameConfig& config, size_t output) {
  u16 word = 0;
  for (size_t bit = 0; bit < std::size(FIXED_FLAGS); ++bit) {
    if ((config.*FIXED_FLAGS[bit])[output] != 0) word |= 1U << bit;
  }
  return word;
}

}  // namespace zmx
