// Which kind of card sits in each slot of a router frame, and the signals that it serves.
#pragma once

#include <array>

#include "router/config/frame_limits.h"

namespace zmx {

inline constexpr u8 MAX_FRAMES = MAX_ZMX_FRAMES;
inline constexpr u8 MAX_FLINK_CARD = 128;  // The card table's room; MAX_ZMX_CARDS numbers are in use.

inline constexpr u8 IO_CARDS_PER_FRAME = 32;  // So many input cards, and as many output cards.
inline constexpr u8 XPT_CARDS_PER_FRAME = 6;
inline constexpr u8 MONITOR_CARDS_PER_FRAME = 2;

inline constexpr u16 MAX_ZMXIO_INPUTS = 18;
inline constexpr u16 MAX_ZMXIO_OUTPUTS = 18;  // A double-density card has two such groups.
inline constexpr u16 SIGNALS_PER_FRAME = IO_CARDS_PER_FRAME * MAX_ZMXIO_INPUTS;

enum class CardKind : u8 { OUTPUT = 1, INPUT, CROSSPOINT, MONITOR, SPARE };

struct CardPlace {
  CardKind kind;
  u8 index;  // Among the frame's cards of that kind.
};

// By card number.
inline constexpr auto CARD_PLACES = [] {
  struct Run {
    CardKind kind;
    u8 first;
    u8 last;
  };
  constexpr Run RUNS[] = {
      {CardKind::OUTPUT, 0, 7},  {CardKind::INPUT, 0, 15},   {CardKind::OUTPUT, 8, 23},
      {CardKind::INPUT, 16, 31}, {CardKind::OUTPUT, 24, 31}, {CardKind::CROSSPOINT, 0, 5},
      {CardKind::MONITOR, 0, 1}, {CardKind::SPARE, 0, 0},
  };
  std::array<CardPlace, PHYSICAL_MAP.size()> places{};
  size_t number = 0;
  for (const Run& run : RUNS) {
    for (u8 index = run.first; index <= run.last; ++index) places[number++] = {run.kind, index};
  }
  return places;
}();

// The first signal of an input or output card.
constexpr u16 first_signal_of(u8 frame, u8 index) {
  return static_cast<u16>(frame * SIGNALS_PER_FRAME + index * MAX_ZMXIO_INPUTS);
}

// Which monitor card of the pair an input or output card is wired to.
constexpr u8 card_group_of(u8 index) { return index / 8 % 2; }

}  // namespace zmx
