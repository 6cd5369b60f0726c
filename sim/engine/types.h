// The simulator's integers, bytes and time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using std::size_t;

using Bytes = std::vector<u8>;
using ByteView = std::span<const u8>;

// Simulated time: a duration, or a moment counted from the start of the run.
using Time = std::chrono::nanoseconds;
inline constexpr Time NEVER = Time::max() / 2;  // Halved, so that a little may be added to it.
using namespace std::chrono_literals;

// Base of objects that others point at.
class Pinned {
 public:
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

 protected:
  Pinned() = default;
  ~Pinned() = default;
};

// An unsigned integer of one to four bytes.
inline u32 load_be(const u8* bytes, unsigned count) {
  u32 value = 0;
  for (unsigned i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}
inline void store_be(u8* bytes, unsigned count, u32 value) {
  for (unsigned i = count; i-- > 0; value >>= 8) bytes[i] = static_cast<u8>(value);
}
inline void append_be(Bytes& bytes, unsigned count, u32 value) {
  bytes.resize(bytes.size() + count);
  store_be(&bytes[bytes.size() - count], count, value);
}

}  // namespace sim
