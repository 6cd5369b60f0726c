// The agent's stored settings, which the console edits and the agent reads at its start. For threads.
#pragma once

#include <span>

#include "base/bounded_string.h"
#include "net/nvcfg_net.h"

namespace zmx {

using Community = BoundedString<16>;

// Without a stored record they come from the boot environment, and failing that are the factory's.
Community snmp_load_read_community();
Community snmp_load_write_community();
bool snmp_save_communities(const Community& read, const Community& write);

// Only the boot environment changes this one.
const char* snmp_trap_community();

// The stored trap destinations, in their order and without gaps.
class TrapList {
 public:
  static constexpr int CAPACITY = std::tuple_size_v<TrapDestinations>;

  static TrapList Load();
  bool Save() const;  // Returns when it is in the flash.

  // Ignores an address that is listed already, 0.0.0.0, and one too many.
  void Add(in_addr address);
  void Remove(int index);

  int size() const { return count_; }
  std::span<const in_addr> addresses() const { return std::span(slots_).first(static_cast<size_t>(count_)); }

 private:
  TrapDestinations slots_{};
  int count_ = 0;
};

// Supplied by the agent: replaces its destinations, and prints a line about each. Sends no trap.
void snmp_replace_trap_dests(std::span<const in_addr> addresses);

}  // namespace zmx
