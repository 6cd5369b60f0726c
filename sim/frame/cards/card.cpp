/*
 * Keeps the registers that a card is given and works out what it answers. Write stores the values,
 * commits network addresses when told to, and then lets the derived card act through OnWrite. Read
 * answers from the identity or the committed addresses, and leaves the spaces it does not know to
 * ReadOwn. Pull clears what was written and ends with OnReset, where a derived card drops its own
 * state.
 */
#include "sim/frame/cards/card.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sim {
namespace {

constexpr u8 SPACE_BOARD = 1;
constexpr u16 BOARD_TYPE = 1;

constexpr u16 NAME_FIRST = 8;
constexpr u16 WIDTH = 58;

constexpr u8 SPACE_NETWORK = 127;
constexpr u16 ADDRESS_BYTES = 16;  // Address, mask, gateway and broadcast address.
constexpr u16 COMMIT = 16;         // When written; the hardware address is read from here on.

}  // namespace

void Card::Pull() {
  fitted_ = false;
  queried_ = false;
  written_.clear();
  addresses_.clear();
  OnReset();
}

// Only the first call after a reset finds queried_ false and returns true; each call leaves the
// card running.
bool Card::Query() { return !std::exchange(queried_, true); }

std::optional<u16> Card::Written(u8 space, u16 index) const {
  const auto found = written_.find(space);
  if (found == written_.end() || index >= found->second.size()) return std::nullopt;
  return found->second[index];
}

u16 Card::Read(u8 space, u16 index) const {
  switch (space) {
    case SPACE_BOARD:
      return index == BOARD_TYPE ? identity_.board_type : 0;
    case SPACE_CAPABILITY:
      return ReadCapability(index);
    case SPACE_NETWORK:
      return ReadNetwork(index);
    default:
      return ReadOwn(space, index);
  }
}

void Card::Write(u8 space, u16 first, RegisterValues values) {
  auto& registers = written_[space];
  // The space grows to the highest register written and does not shrink; registers skipped on the
  // way stay without a value.
  registers.resize(std::max(registers.size(), first + values.size()));
  std::ranges::copy(values, registers.begin() + first);

  // The commit register is cleared as it is tested, so a later write elsewhere in this space does
  // not commit again.
  if (space == SPACE_NETWORK && registers.size() > COMMIT && std::exchange(registers[COMMIT], 0) == 1) {
    // Each address is written with its least significant byte first.
    addresses_.clear();
    // byte ^ 3 reverses each group of four: entry 0 comes from register 3, entry 4 from register
    // 7.
    for (u16 byte = 0; byte < ADDRESS_BYTES; ++byte) addresses_.push_back(registers[byte ^ 3].value_or(0));
  }
  OnWrite(space, first, values);
}

u16 Card::ReadTemperatures(u16 index, u16 first) const {
  if (index == first) return temperature_;
  return index == first + 1 ? temperature_maximum_ : 0;
}

u16 Card::ReadCapability(u16 index) const {
  if (identity_.card_class == 0) return 0;
  // Tested before the name, whose range would otherwise take it in.
  if (index == WIDTH) return identity_.width;
  if (index >= NAME_FIRST) {
    const size_t position = index - NAME_FIRST;
    return position < identity_.name.size() ? static_cast<u8>(identity_.name[position]) : 0;
  }
  // Counts are split into two bytes: 576 inputs read as 2 and 64.
  const std::array<int, NAME_FIRST> fields = {0,
                                              identity_.card_class,
                                              identity_.standards,
                                              identity_.inputs >> 8,
                                              identity_.inputs & 0xFF,
                                              identity_.outputs >> 8,
                                              identity_.outputs & 0xFF,
                                              identity_.option};
  return static_cast<u16>(fields[index]);
}

u16 Card::ReadNetwork(u16 index) const {
  if (index < ADDRESS_BYTES) return addresses_.empty() ? 0 : addresses_[index];
  const std::array<int, 6> hardware_address = {
      2, 0, 0, identity_.card_class, identity_.board_type >> 8, identity_.board_type & 0xFF};
  const size_t position = index - ADDRESS_BYTES;
  return position < hardware_address.size() ? static_cast<u16>(hardware_address[position]) : 0;
}

}  // namespace sim
