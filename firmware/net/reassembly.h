// Pieces of a datagram or of a stream that arrived out of order, sorted and without overlap. Each lies in the
// buffer that it arrived in, with its `position` and M_LAST set. Its owner does the locking.
#pragma once

#include "net/mbuf.h"

namespace zmx {

// No piece is kept waiting while fewer buffers than this are free: the missing one must be able to arrive.
inline constexpr u32 REASSEMBLY_RESERVE = 16;

// How far `a` lies beyond `b`, for positions that wrap as TCP's sequence numbers do.
constexpr s32 distance_beyond(u32 a, u32 b) { return static_cast<s32>(a - b); }

class ReassemblyQueue {
 public:
  // Where it overlaps, an earlier piece keeps its bytes and later ones lose theirs.
  void Insert(Packet piece);

  // The first piece, if it begins there.
  Packet TakeAt(u32 position);

  // Whether the pieces run without a gap from position 0 to one that is marked last.
  bool IsWhole() const;

  bool empty() const { return !pieces_.NotEmpty(); }
  u32 size() const { return static_cast<u32>(pieces_.GetCount()); }
  void Clear();

 private:
  void TrimAfter(const mbuf& piece);

  TIntrusiveList<mbuf> pieces_;
};

}  // namespace zmx
