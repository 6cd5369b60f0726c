// The hosted processor's own state, shared by its bus and its core.
#pragma once

#include "arch/exceptions.h"
#include "arch/hosted/image.h"

namespace zmx::hosted {

[[gnu::visibility("hidden")]] extern BoardCalls board;

// The pending bits that would be taken now.
[[gnu::visibility("hidden")]] extern u32 unmasked;

void take_pending_exceptions();

// Follows every board call that takes time.
inline void check_exceptions() {
  if ((*board.pending & unmasked) != 0) [[unlikely]]
    take_pending_exceptions();
}

// Runs a handler as the processor would.
void take_exception(void (*handler)(ExceptionFrame&), ExceptionFrame& frame);

}  // namespace zmx::hosted
