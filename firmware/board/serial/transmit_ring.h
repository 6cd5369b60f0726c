// The bytes on their way out of a serial port. An SCC sends straight from the ring, so a byte keeps its
// place from being queued, through being handed to the hardware, until it is done. Under the port's lock.
#pragma once

#include <algorithm>
#include <span>

#include "arch/types.h"

namespace zmx {

class TransmitRing {
 public:
  static constexpr u32 SIZE = 1024;
  static constexpr u32 MAX_CHUNK = 128;

  // Empties it. The storage is SIZE bytes that a device can reach.
  void Reset(u8* storage) {
    bytes_ = storage;
    done_ = handed_ = queued_ = FIRST_INDEX;
  }

  u32 queued() const { return queued_ - done_; }
  u32 room() const { return SIZE - queued(); }

  // Returns how many fitted.
  size_t Write(std::span<const u8> source) {
    const size_t count = std::min<size_t>(source.size(), room());
    for (const u8 byte : source.first(count)) bytes_[queued_++ % SIZE] = byte;
    return count;
  }
  void DiscardUnhanded() { queued_ = handed_; }

  // The next piece for the hardware; empty when all is handed.
  std::span<const u8> Chunk() const {
    const u32 position = handed_ % SIZE;
    return {bytes_ + position, std::min({queued_ - handed_, SIZE - position, MAX_CHUNK})};
  }

  // Returns the index at which the piece starts.
  u32 Hand(u32 count) {
    handed_ += count;
    return handed_ - count;
  }
  void MarkDoneBefore(u32 index) { done_ = index; }
  void MarkHandedDone() { done_ = handed_; }

 private:
  // The indexes run freely, so only their differences mean anything. They start just short of their wrap,
  // which a mistake would otherwise meet only after days on air.
  static constexpr u32 FIRST_INDEX = 0u - 2 * SIZE;

  u8* bytes_ = nullptr;
  u32 done_ = 0;
  u32 handed_ = 0;
  u32 queued_ = 0;
};

}  // namespace zmx
