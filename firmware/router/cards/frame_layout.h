// Where the cards of a router frame sit: card numbers, F-Link addresses, and the signals that each serves.
#pragma once

#include <array>

#include "arch/types.h"

namespace zmx {

inline constexpr u8 MAX_FRAMES = 2;
inline constexpr u8 MAX_ZMX_FRAMES = MAX_FRAMES;
inline constexpr u8 MAX_FLINK_CARD = 128;  // Card numbers that the card table has room for.
inline constexpr u8 CARDS_PER_FRAME =
    72;  // Those in use. The one after them is a spare that is never polled.

inline constexpr u8 IO_CARDS_PER_FRAME = 32;  // So many input cards, and as many output cards.
inline constexpr u8 XPT_CARDS_PER_FRAME = 6;
inline constexpr u8 MONITOR_CARDS_PER_FRAME = 2;

inline constexpr u16 MAX_ZMXIO_INPUTS = 18;
inline constexpr u16 MAX_ZMXIO_OUTPUTS = 18;  // A double-density card has two such groups.
inline constexpr u16 SIGNALS_PER_FRAME = IO_CARDS_PER_FRAME * MAX_ZMXIO_INPUTS;
inline constexpr u16 MAX_ZMX_TOTAL_INPUTS = MAX_FRAMES * SIGNALS_PER_FRAME;
inline constexpr u16 MAX_ZMX_TOTAL_OUTPUTS = (MAX_FRAMES + 1) * SIGNALS_PER_FRAME;

enum class CardKind : u8 { OUTPUT = 1, INPUT, CROSSPOINT, MONITOR, SPARE };

struct CardPlace {
  CardKind kind;
  u8 index;  // Among the frame's cards of that kind.
  u8 address;
};

// By card number.
inline constexpr auto CARD_PLACES = [] {
  struct Run {
    u8 count;
    CardPlace first;
  };
  constexpr Run RUNS[] = {
      {8, {CardKind::OUTPUT, 0, 0x20}},     {8, {CardKind::INPUT, 0, 0x00}},
      {8, {CardKind::INPUT, 8, 0x10}},      {8, {CardKind::OUTPUT, 8, 0x30}},
      {8, {CardKind::OUTPUT, 16, 0x28}},    {8, {CardKind::INPUT, 16, 0x08}},
      {8, {CardKind::INPUT, 24, 0x18}},     {8, {CardKind::OUTPUT, 24, 0x38}},
      {6, {CardKind::CROSSPOINT, 0, 0x60}}, {2, {CardKind::MONITOR, 0, 0x68}},
      {1, {CardKind::SPARE, 0, 0x70}},
  };
  std::array<CardPlace, CARDS_PER_FRAME + 1> places{};
  size_t number = 0;
  for (const auto& [count, first] : RUNS) {
    for (u8 i = 0; i < count; ++i)
      places[number++] = {first.kind, static_cast<u8>(first.index + i), static_cast<u8>(first.address + i)};
  }
  return places;
}();

// The F-Link address of each card number.
inline constexpr auto PHYSICAL_MAP = [] {
  std::array<u8, CARD_PLACES.size()> addresses{};
  for (size_t number = 0; number < addresses.size(); ++number)
    addresses[number] = CARD_PLACES[number].address;
  return addresses;
}();

// The first signal of an input or output card.
constexpr u16 first_signal_of(u8 frame, u8 index) {
  return static_cast<u16>(frame * SIGNALS_PER_FRAME + index * MAX_ZMXIO_INPUTS);
}

// Which monitor card of the pair an input or output card is wired to.
constexpr u8 card_group_of(u8 index) { return index / 8 % 2; }

}  // namespace zmx
