#include "net/reassembly.h"

namespace zmx {
namespace {

u32 end_of(const mbuf& piece) { return piece.position + piece.length; }

// Cuts off what lies before `position`. False when that is all of it.
bool trim_front(mbuf& piece, u32 position) {
  const s32 overlap = distance_beyond(position, piece.position);
  if (overlap <= 0) return true;
  if (overlap >= piece.length) return false;
  m_adj(piece, overlap);
  piece.position = position;
  return true;
}

}  // namespace

void ReassemblyQueue::Insert(Packet piece) {
  mbuf* before = pieces_.GetTail();
  while (before != nullptr && distance_beyond(before->position, piece->position) > 0)
    before = pieces_.GetPrev(before);

  if (before == nullptr) {
    pieces_.AddHead(&*piece);
  } else {
    // An empty piece only marks the end, so nothing, not even a copy of it, belongs in its place.
    const bool at_end = before->length == 0 && before->position == piece->position;
    if (at_end || !trim_front(*piece, end_of(*before))) return;
    pieces_.InsertAfter(before, &*piece);
  }
  TrimAfter(*piece.Release());
}

void ReassemblyQueue::TrimAfter(const mbuf& piece) {
  while (mbuf* after = pieces_.GetNext(&piece)) {
    if (trim_front(*after, end_of(piece))) return;
    pieces_.Remove(after);
    m_freem(after);
  }
}

Packet ReassemblyQueue::TakeAt(u32 position) {
  const bool begins_there = !empty() && pieces_.GetHead()->position == position;
  return Packet(begins_there ? pieces_.RemoveHead() : nullptr);
}

bool ReassemblyQueue::IsWhole() const {
  u32 expected = 0;
  for (const mbuf& piece : pieces_) {
    if (piece.position != expected) return false;
    expected = end_of(piece);
  }
  return !empty() && (pieces_.GetTail()->flags & M_LAST) != 0;
}

void ReassemblyQueue::Clear() {
  while (!empty()) m_freem(pieces_.RemoveHead());
}

}  // namespace zmx
