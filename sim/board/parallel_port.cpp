/*
 * Holds the registers of one port and tells listeners about pins whose level changed through a
 * register write or a reset. A general-purpose output shows the latch, and any other pin shows
 * what is driven from outside.
 */
#include "sim/board/parallel_port.h"

namespace sim {
namespace {

enum Offset : u32 { PDIR = 0x00, PPAR = 0x04, PSOR = 0x08, PODR = 0x0C, PDAT = 0x10 };

}  // namespace

u32 ParallelPort::Read(u32 offset, unsigned /*bytes*/) {
  if (offset == PDAT) return levels();
  if (offset == PDIR) return direction_;
  if (offset == PPAR) return dedicated_;
  return offset == PSOR ? special_option_ : open_drain_;
}

void ParallelPort::Write(u32 offset, unsigned /*bytes*/, u32 value) {
  // Taken before the register changes, because a new direction or function can move a pin too:
  // with a latch of 0, making a high input an output drops it to 0.
  const u32 previous_levels = levels();
  if (offset == PDAT) {
    latch_ = value;
  } else if (offset == PDIR) {
    direction_ = value;
  } else if (offset == PPAR) {
    dedicated_ = value;
  } else {
    (offset == PSOR ? special_option_ : open_drain_) = value;
  }
  Announce(previous_levels);
}

void ParallelPort::Reset() {
  const u32 previous_levels = levels();
  direction_ = dedicated_ = special_option_ = open_drain_ = latch_ = 0;
  Announce(previous_levels);
}

void ParallelPort::Announce(u32 previous_levels) {
  const u32 now = levels();
  const u32 changed = now ^ previous_levels;
  // A listener gets all changed pins, not just its own. It may call Drive(), which announces
  // nothing, but must not call Listen(), which could reallocate the list during this loop.
  for (const Subscription& subscription : listeners_)
    if ((changed & subscription.pins) != 0) subscription.listener->OnPins(now, changed);
}

}  // namespace sim
