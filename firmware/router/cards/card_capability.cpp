#include "router/cards/card_capability.h"

namespace zmx {
namespace {

// Inputs, outputs, class, standards, option, width.
constexpr BoardType BOARD_TYPES[] = {
    {489, {18, 0, CARD_CLASS_INPUT, 3, 9, 1}, "HD/SD input x18"},
    {492, {576, 288, CARD_CLASS_CROSSPOINT, 7, 0, 2}, "3G crosspoint 576x288"},
    {495, {0, 18, CARD_CLASS_OUTPUT, 3, 1, 1}, "HD/SD output x18"},
    {497, {1, 1, CARD_CLASS_MONITOR, 3, 0, 1}, "HD/SD monitor"},
    {530, {16, 0, CARD_CLASS_INPUT, 3, 4, 1}, "HD/SD input x16"},
    {531, {0, 18, CARD_CLASS_OUTPUT, 3, 2, 1}, "HD/SD output x18 RM"},
    {532, {18, 0, CARD_CLASS_INPUT, 1, 4, 1}, "SD input x18 RH"},
    {533, {0, 36, CARD_CLASS_OUTPUT, 7, 0, 1}, "3G output x36"},
    {534, {16, 0, CARD_CLASS_INPUT, 1, 2, 1}, "SD input x16"},
    {535, {18, 0, CARD_CLASS_INPUT, 7, 2, 1}, "3G input x18"},
    {536, {0, 18, CARD_CLASS_OUTPUT, 7, 2, 1}, "3G output x18"},
    {537, {36, 0, CARD_CLASS_INPUT, 1, 0, 1}, "SD input x36"},
    {538, {0, 36, CARD_CLASS_OUTPUT, 7, 2, 1}, "3G output x36 RM"},
    {539, {0, 36, CARD_CLASS_OUTPUT, 7, 0, 1}, "3G output x36 B"},
    {540, {18, 0, CARD_CLASS_INPUT, 1, 9, 1}, "SD input x18"},
    {541, {0, 18, CARD_CLASS_OUTPUT, 1, 1, 1}, "SD output x18"},
    {542, {1, 1, CARD_CLASS_MONITOR, 7, 0, 1}, "3G monitor"},
    {543, {16, 0, CARD_CLASS_INPUT, 3, 4, 1}, "HD/SD input x16 B"},
    {544, {0, 16, CARD_CLASS_OUTPUT, 3, 2, 1}, "HD/SD output x16"},
    {545, {0, 0, 0, 0, 0, 1}, ""},
    {546, {0, 0, 0, 0, 0, 1}, ""},
    {547, {576, 576, CARD_CLASS_CROSSPOINT, 7, 0, 2}, "3G crosspoint 576x576"},
    {548, {18, 36, CARD_CLASS_OUTPUT, 7, 2, 1}, "3G output x36, 18 inputs"},
    {549, {36, 0, CARD_CLASS_INPUT, 3, 2, 1}, "HD/SD input x36"},
};

}  // namespace

bool CardCapability::IsUsable() const {
  if (card_class == 0 || standards == 0) return false;
  if (card_class == CARD_CLASS_INPUT) return inputs != 0;
  if (card_class == CARD_CLASS_OUTPUT) return outputs != 0;
  return inputs != 0 || outputs != 0;
}

const BoardType* find_board_type(u16 code) {
  for (const BoardType& type : BOARD_TYPES) {
    if (type.code == code) return &type;
  }
  return nullptr;
}

}  // namespace zmx
