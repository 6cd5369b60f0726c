// Interrupts off for a scope. Sections nest, and work in any context.
#pragma once

#include "arch/cpu.h"
#include "base/scope_guard.h"

namespace zmx {

class [[nodiscard]] CriticalSection : Pinned {
 public:
  CriticalSection() : were_enabled_(cpu::interrupts_disable()) {}
  ~CriticalSection() {
    if (were_enabled_) cpu::interrupts_enable();
  }

 private:
  const bool were_enabled_;
};

}  // namespace zmx
