// Walks a chain of PowerPC stack frames without trusting it: only aligned links that rise within the given
// bounds are followed. Any context.
#pragma once

#include "arch/bus.h"

namespace zmx {

struct StackFrame {
  u32 address;
  u32 back_chain;  // The caller's frame.
  u32 link_save;   // The return address that a callee saved here.
};

// Calls `visit(StackFrame)` for each frame in [low, high), innermost first.
template <typename Visit>
void walk_stack(u32 frame, u32 low, u32 high, Visit visit) {
  constexpr u32 HEADER_SIZE = 8;
  while (frame != 0 && frame % 4 == 0 && frame >= low && frame < high && high - frame >= HEADER_SIZE) {
    const u32 back_chain = bus::read32(frame);
    visit(StackFrame{frame, back_chain, bus::read32(frame + 4)});
    low = frame + HEADER_SIZE;
    frame = back_chain;
  }
}

}  // namespace zmx
