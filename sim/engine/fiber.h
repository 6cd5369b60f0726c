// A stack of its own, with a guard page, and the switch between two of them: a few instructions on x86-64,
// `ucontext` elsewhere. The sanitizers are told of every switch.
#pragma once

#if !defined(__x86_64__)
#include <ucontext.h>
#endif

#include "sim/engine/types.h"

namespace sim {

class Fiber : Pinned {
 public:
  // Stands for the stack that the caller is already on.
  Fiber() = default;
  explicit Fiber(size_t stack_size);
  ~Fiber();

  // The next switch to it begins `entry`, which must not return, on an empty stack.
  void Start(void (*entry)(void*), void* argument);

  // Called on this fiber. Returns when something switches back.
  void SwitchTo(Fiber& next);

  const u8* stack_base() const { return stack_.data(); }

 private:
  static void Begin();
  static void Arrive(void* sanitizer_state);
  void ForgetFrames();

  std::span<u8> stack_;
  bool owns_stack_ = false;
  void (*entry_)(void*) = nullptr;
  void* argument_ = nullptr;
  void* stack_pointer_ = nullptr;
#if !defined(__x86_64__)
  ucontext_t context_{};
#endif
};

}  // namespace sim
