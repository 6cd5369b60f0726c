/*
 * Collects learnt addresses from a switch chip and answers questions about them from a stored
 * copy. A search starts the chip, then reads results until the chip stops running; storing them is
 * a separate step. Lookups touch only the snapshot, under a mutex of its own.
 */
#include "board/switch/address_table.h"

#include <algorithm>

namespace zmx {
namespace {

constexpr u64 RESULT_VALID = u64{1} << 63;
constexpr int RESULT_PORT_SHIFT = 48;
constexpr u32 RESULT_PORT_MASK = 0x1F;

kthread_mutex snapshot_mutex;
std::array<ChipAddresses, SWITCH_CHIP_COUNT> snapshot;

// Of several addresses on one port, the last counts.
void note_result(u64 result, u32 ports, ChipAddresses& found) {
  const u32 port = static_cast<u32>(result >> RESULT_PORT_SHIFT) & RESULT_PORT_MASK;
  if ((result & RESULT_VALID) == 0 || ((ports & SWITCH_CARD_PORTS) >> port & 1) == 0) return;

  // The port was taken out above, as this loop shifts the result away. 0x80030A0B0C0D0E0F is
  // valid, on port 3, and is stored as 0F 0E 0D 0C 0B 0A.
  for (u8& byte : found[port].emplace()) {
    byte = static_cast<u8>(result);
    result >>= 8;
  }
}

void start_search(u32 chip) {
  const MutexLock hold(switch_mutex);
  switch_reg_transfer(chip, switch_reg::SEARCH_CONTROL, switch_reg::SEARCH_RUNNING);
}

}  // namespace

std::optional<ChipAddresses> switch_search_addresses(u32 chip, u32 ports, u32 max_results) {
  ChipAddresses found;
  start_search(chip);
  for (u32 results = 0; results < max_results; ++results) {
    // Read before the running bit is tested, so the result that comes with the end of the search
    // still counts.
    const std::optional<u64> result = switch_reg_read_retrying(chip, switch_reg::SEARCH_RESULT);
    if (!result) break;
    note_result(*result, ports, found);

    const std::optional<u64> control = switch_reg_read_retrying(chip, switch_reg::SEARCH_CONTROL);
    if (!control) break;
    if ((*control & switch_reg::SEARCH_RUNNING) == 0) return found;
  }
  // A search cut short gives nothing at all, not the part found so far.
  return std::nullopt;
}

void switch_store_snapshot(u32 chip, const ChipAddresses& addresses) {
  const MutexLock hold(snapshot_mutex);
  snapshot[chip] = addresses;
}

ChipAddresses switch_snapshot(u32 chip) {
  const MutexLock hold(snapshot_mutex);
  return snapshot[chip];
}

CardMac switch_find_card_mac(u32 flink_address, std::span<const u8, 6> mac) {
  const std::optional<SwitchPort> at = switch_port_of_address(flink_address);
  if (!at || at->port >= SWITCH_CARD_PORT_COUNT) return CardMac::NO_PORT;

  const std::optional<LearntMac> learnt = switch_snapshot(at->chip)[at->port];
  if (!learnt) return CardMac::NOT_LEARNT;
  // Compared in stored order, so `mac` must also have its least significant byte first.
  return std::ranges::equal(*learnt, mac) ? CardMac::SAME : CardMac::DIFFERENT;
}

}  // namespace zmx
