// The time limit of one receive, as a semaphore to wait on beside the data's.
#pragma once

#include "kernel/timeout.h"
#include "syscon/ports/port_io.h"

namespace zmx {

class [[nodiscard]] TimeLimit : Pinned {
 public:
  // With 0 it has run out already.
  explicit TimeLimit(int ms) : unlimited_(ms == IStreamPortIO::NO_TIME_LIMIT) {
    if (ms > 0) {
      timeout_after_ms(&timeout_, static_cast<u64>(ms));
    } else {
      sema_init(timeout_semaphore(&timeout_), 1);
    }
  }
  ~TimeLimit() { timeout_cancel(&timeout_); }

  semaphore* event() { return unlimited_ ? nullptr : timeout_semaphore(&timeout_); }

 private:
  const bool unlimited_;
  timeout timeout_;
};

}  // namespace zmx
