/*
 * Serves bus accesses from big-endian memory and hands those that do not fit to the next device.
 * Range does the bounds check for bus and models alike, but only Write tells the watchers.
 */
#include "sim/engine/ram.h"

#include <algorithm>

namespace sim {

u32 Ram::Read(u32 offset, unsigned bytes) {
  const std::span<u8> cells = Range(offset, bytes);
  // An access across the end goes to `beyond` whole, not split.
  return cells.empty() ? beyond_.Read(offset, bytes) : load_be(cells.data(), bytes);
}

void Ram::Write(u32 offset, unsigned bytes, u32 value) {
  const std::span<u8> cells = Range(offset, bytes);
  if (cells.empty()) return beyond_.Write(offset, bytes, value);
  // Stored first, so that a watcher finds the new value.
  store_be(cells.data(), bytes, value);
  for (size_t i = 0; i < watches_.size(); ++i)  // By index: a watcher may add a watch.
    if (offset - watches_[i].offset < watches_[i].size) watches_[i].watcher->OnRamWrite(offset);
}

std::span<u8> Ram::Range(u32 offset, size_t size) const {
  // Subtracts instead of adding, so that a huge size cannot wrap. Of 0x1000 bytes, 2 remain at
  // 0xFFE, too few for 4.
  if (offset > store_.size() || size > store_.size() - offset) return {};
  return store_.bytes().subspan(offset, size);
}

u32 Ram::Load(u32 offset, unsigned bytes) const {
  const std::span<u8> cells = Range(offset, bytes);
  return cells.empty() ? 0 : load_be(cells.data(), bytes);
}

void Ram::Save(u32 offset, unsigned bytes, u32 value) {
  if (const std::span<u8> cells = Range(offset, bytes); !cells.empty()) store_be(cells.data(), bytes, value);
}

void Ram::Watch(Watcher& watcher, u32 offset, u32 size) {
  const auto found = std::ranges::find(watches_, &watcher, &WatchedRange::watcher);
  (found != watches_.end() ? *found : watches_.emplace_back()) = {&watcher, offset, size};
}

void Ram::Clear() { std::ranges::fill(store_.bytes(), u8{0}); }

}  // namespace sim
