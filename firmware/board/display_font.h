// The front display's characters, five rows of five dots each.
#pragma once

#include <array>

#include "arch/types.h"

namespace zmx {

// As the display takes them: each byte has its row's number in bits 7-5 and the dots below.
using GlyphRows = std::array<u8, 5>;

// A character that the font lacks is blank.
const GlyphRows& display_glyph(char character);

}  // namespace zmx
