// The cards' register spaces. A number may mean one thing on each kind of card, and another when it is read.
#pragma once

#include "arch/types.h"

namespace zmx {

// All cards.
inline constexpr u8 REG_TYPE_BOARD = 1;
inline constexpr u8 REG_TYPE_STATUS = 2;
inline constexpr u8 REG_TYPE_TIMING_PLANES = 3;
inline constexpr u8 REG_TYPE_MON_DEST_CONFIG = 56;
inline constexpr u8 REG_TYPE_MON_DEST_MARKER = 57;
inline constexpr u8 REG_TYPE_CAPABILITY = 80;
inline constexpr u8 REG_TYPE_NETWORK = 127;

// Input and output cards.
inline constexpr u8 REG_TYPE_SIGNAL_SETTINGS = 32;
inline constexpr u8 REG_TYPE_INPUT_STATUS = 33;
inline constexpr u8 REG_TYPE_FIRST_SOURCE_SETTINGS = 33;  // Written to an output card: eight spaces.
inline constexpr u8 REG_TYPE_XPT_STANDARDS = 37;
inline constexpr u8 REG_TYPE_DOUBLE_DENSITY = 80;

// Crosspoint and monitor cards.
inline constexpr u8 REG_TYPE_INPUT_PLANES = 32;
inline constexpr u8 REG_TYPE_OUTPUT_PLANES = 33;
inline constexpr u8 REG_TYPE_FIXED_PLANES = 34;
inline constexpr u8 REG_TYPE_XPT_PARTNER = 35;
inline constexpr u8 REG_TYPE_XPT_READINGS = 48;
inline constexpr u8 REG_TYPE_MON_BUS_RELEASE = 52;
inline constexpr u8 REG_TYPE_PIN_ENABLE = 53;
inline constexpr u8 REG_TYPE_PHY_MAP = 54;
inline constexpr u8 REG_TYPE_XPT_FANS = 55;

// The cards take blocks of at most so many registers, or so many 16-bit words of two registers each.
inline constexpr size_t CARD_BLOCK_REGISTERS = 72;
inline constexpr size_t CARD_BLOCK_WORDS = 31;

}  // namespace zmx
