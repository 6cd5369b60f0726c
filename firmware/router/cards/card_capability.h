// What a card can do: as it reports itself or, for boards that cannot, from a table by board type.
#pragma once

#include "arch/types.h"

namespace zmx {

enum CardClass : u8 {
  CARD_CLASS_INPUT = 1,
  CARD_CLASS_OUTPUT = 2,
  CARD_CLASS_CROSSPOINT = 4,
  CARD_CLASS_MONITOR = 8,
};

// A set of video standards.
enum tOutputCapability : u8 { CAPABILITY_SD = 1, CAPABILITY_HD = 2, CAPABILITY_3G = 4, CAPABILITY_ALL = 7 };

enum CardOption : u8 {
  OPTION_REDUNDANCY_LOW = 1,
  OPTION_REDUNDANCY_MEDIUM = 2,
  OPTION_REDUNDANCY_HIGH = 4,
  OPTION_REDUNDANCY_OR_MONITOR = 8,  // The card cannot feed the redundant path and a monitor at once.
};

struct CardCapability {
  u16 inputs = 0;
  u16 outputs = 0;
  u8 card_class = 0;
  u8 standards = 0;
  u8 option = 0;
  u8 width = 2;

  bool IsUsable() const;
};

struct BoardType {
  u16 code;
  CardCapability capability;
  const char* name;
};

// Null for a board that this firmware does not know.
const BoardType* find_board_type(u16 code);

}  // namespace zmx
