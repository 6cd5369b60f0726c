/*
 * Routes addresses through a table with one byte per granule, each an index into targets_; mapping
 * fills entries and unmapping sets them back to 0, the fallback device.
 */
#include "sim/engine/bus.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace sim {

AddressMap::AddressMap(u64 size, u32 granule, Device& otherwise)
    : shift_(static_cast<unsigned>(std::countr_zero(granule))),
      targets_{{&otherwise, 0}},
      table_(size >> shift_) {}

void AddressMap::Map(u32 base, u64 size, Device& device, u32 origin) {
  const Target target{&device, origin};
  // Reusing an equal target saves indices, which must fit in a byte.
  auto found = std::ranges::find(targets_, target);
  if (found == targets_.end()) found = targets_.insert(found, target);
  Fill(base, size, static_cast<size_t>(found - targets_.begin()));
}

void AddressMap::Unmap(u32 base, u64 size) { Fill(base, size, 0); }

void AddressMap::Fill(u32 base, u64 size, size_t target) {
  const u64 first = base >> shift_;
  // Rounds a partial last granule up, whereas the base must be aligned.
  const u64 end = (base + size + (u64{1} << shift_) - 1) >> shift_;
  if (first << shift_ != base || end > table_.size() || target > UINT8_MAX)
    throw std::logic_error("a claim that the address map cannot hold");
  std::fill_n(&table_[first], end - first, static_cast<u8>(target));
}

void AddressMap::Reset() {
  // Skips the fallback; unmapped devices are still listed and reset.
  for (size_t i = 1; i < targets_.size(); ++i) targets_[i].device->Reset();
}

}  // namespace sim
