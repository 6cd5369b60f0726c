// The word that tells the cards which crosspoint cards feed an output, and which of them it shows.
#pragma once

#include "router/take/route_types.h"

namespace zmx {

// The cards are the route map's, from 1; 0 is none. Nothing when the path to be shown does not exist.
constexpr std::optional<u16> redundancy_control_word(u16 mode, u8 main_card, u8 redundant_card) {
  constexpr u16 SELECTED = 0x01;  // These two: a bit for each crosspoint card of a frame.
  constexpr u16 CONNECTED = 0x08;
  constexpr u16 AUTOMATIC = 0x80;
  const auto of_card = [](u16 first_bit, u8 card) {
    return card == 0 ? 0 : first_bit << (card - 1) % MAX_ZMX_XPT_IDS;
  };

  const u8 shown_card = is_redundant_mode(mode) ? redundant_card : main_card;
  if (shown_card == 0) return std::nullopt;

  int word = of_card(SELECTED, shown_card) | of_card(CONNECTED, main_card);
  if (is_redundant_mode(mode) || is_shadow_mode(mode)) word |= of_card(CONNECTED, redundant_card);
  if (is_automatic_mode(mode)) word |= AUTOMATIC;
  return static_cast<u16>(word);
}

}  // namespace zmx
