/*
 * Copies text into and out of the ring, in two parts where it passes the end of the array; the
 * counts themselves run on and are reduced only to find a place.
 */
#include "net/tcp/sockbuf.h"

#include <algorithm>

namespace zmx {

void sockbuf::Stage(std::span<const u8> bytes) {
  const size_t start = written_ % SIZE;
  // With 16,380 bytes written so far, ten more go as 4 at the end and 6 at the start.
  const size_t before_wrap = std::min(bytes.size(), SIZE - start);
  std::copy_n(bytes.data(), before_wrap, bytes_.data() + start);
  std::copy_n(bytes.data() + before_wrap, bytes.size() - before_wrap, bytes_.data());
}

void sockbuf::Put(std::span<const u8> bytes) {
  const u32 count = std::min(static_cast<u32>(bytes.size()), room());
  Stage(bytes.first(count));
  Commit(count);
}

void sockbuf::CopyOut(u32 offset, std::span<u8> destination) const {
  const size_t start = (read_ + offset) % SIZE;
  const size_t before_wrap = std::min(destination.size(), SIZE - start);
  std::copy_n(bytes_.data() + start, before_wrap, destination.data());
  std::copy_n(bytes_.data(), destination.size() - before_wrap, destination.data() + before_wrap);
}

void sockbuf::Reset() {
  written_ = read_ = 0;
  waiters.Reset();
}

}  // namespace zmx
