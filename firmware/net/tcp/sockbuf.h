// One direction of a socket: a ring of bytes between a user's thread and TCP. The counts change only under
// the stack lock. A user copies without it, so that a long copy holds nobody up: `Stage` and `CopyOut` each
// look at only their own side's count, and `mutex`, which is taken before the stack lock, keeps other users
// out.
#pragma once

#include <array>
#include <span>

#include "kernel/mutex.h"
#include "net/tcp/waiters.h"

namespace zmx {

class sockbuf {
 public:
  static constexpr u32 SIZE = 16384;
  static constexpr u32 CAPACITY = SIZE - 1;  // Peers see this as the largest window.

  u32 size() const { return written_ - read_; }
  u32 room() const { return CAPACITY - size(); }
  bool empty() const { return size() == 0; }

  // Copies bytes for which there is room. They count once they are committed.
  void Stage(std::span<const u8> bytes);
  void Commit(u32 count) { written_ += count; }
  void Put(std::span<const u8> bytes);  // As many as fit.

  // Copies bytes that are there, and leaves them.
  void CopyOut(u32 offset, std::span<u8> destination) const;
  void Discard(u32 count) { read_ += std::min(count, size()); }

  void Reset();

  kthread_mutex mutex;
  Waiters waiters;

 private:
  u32 written_ = 0;
  u32 read_ = 0;
  std::array<u8, SIZE> bytes_;
};

}  // namespace zmx
