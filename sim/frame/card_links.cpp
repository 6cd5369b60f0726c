/*
 * Gives each switch chip a callback that finds the card wired to a port and reports whether it is
 * fitted.
 */
#include "sim/frame/card_links.h"

#include "sim/board/peripherals.h"

namespace sim {
namespace {

// The card, from 1, on each port of each chip.
constexpr u8 CARDS[SwitchChip::COUNT][SwitchChip::CARD_PORTS] = {
    {42, 10, 41, 9, 71, 68, 70, 66, 40, 8, 39, 7, 38, 6, 37, 5, 36, 4, 35, 3, 34, 2, 33, 1},
    {54, 22, 53, 21, 52, 20, 51, 19, 50, 18, 49, 17, 48, 16, 47, 15, 46, 14, 45, 13, 44, 12, 43, 11},
    {64, 32, 63, 31, 62, 30, 61, 29, 60, 28, 59, 27, 58, 26, 57, 25, 69, 65, 72, 67, 56, 24, 55, 23},
};

}  // namespace

void connect_card_links(CardCage& cards, Controller& controller) {
  for (unsigned chip = 0; chip < SwitchChip::COUNT; ++chip) {
    // The state is looked up at each call, through a reference, so the cage must outlive the
    // callback. Chip 0, port 4 is card 71.
    controller.peripherals().switches[chip].ConnectCards(
        [&cards, chip](unsigned port) { return cards.card(CARDS[chip][port]).fitted(); });
  }
}

}  // namespace sim
