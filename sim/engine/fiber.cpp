/*
 * Gives each fiber a stack and moves the host thread between them. SwitchTo notes both ends of the
 * switch in two globals and changes stacks; Arrive then completes the switch on the side that
 * gained control. A newly started fiber comes in through Begin rather than out of SwitchTo, so
 * Begin calls Arrive itself. The globals hold one switch at a time, which ties all fibers to one
 * thread.
 */
#include "sim/engine/fiber.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

#include "sim/engine/descriptor.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZMX_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZMX_ADDRESS_SANITIZER
#endif
#endif

#if defined(ZMX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__x86_64__)
// Pushes the registers that a call preserves, changes stacks, and pops the other side's.
extern "C" [[gnu::visibility("hidden")]] void sim_switch_stacks(void** save, void* load);
// The first argument says where to save the old stack pointer, the second is the new one. `ret`
// then takes its address from the new stack, so the call returns in the other fiber.
asm(R"(
  .pushsection .text
  .globl sim_switch_stacks
  .hidden sim_switch_stacks
  .type sim_switch_stacks, @function
sim_switch_stacks:
  pushq %rbp; pushq %rbx; pushq %r12; pushq %r13; pushq %r14; pushq %r15
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  popq %r15; popq %r14; popq %r13; popq %r12; popq %rbx; popq %rbp
  ret
  .size sim_switch_stacks, .-sim_switch_stacks
  .popsection
)");
#endif

namespace sim {
namespace {

// Lies below the stack, which grows down, so that an overflow faults instead of overwriting other
// memory.
constexpr size_t GUARD_SIZE = 64 << 10;

// The two ends of the switch that is under way.
Fiber* leaving;
Fiber* arriving;

}  // namespace

Fiber::Fiber(size_t stack_size) : owns_stack_(true) {
  void* const mapping = mmap(nullptr, GUARD_SIZE + stack_size, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  // MAP_FAILED is a pointer, so it is turned into the negative number that `checked` looks for.
  checked(mapping == MAP_FAILED ? -1 : 0, "stack");
  stack_ = {static_cast<u8*>(mapping) + GUARD_SIZE, stack_size};
  checked(mprotect(stack_.data(), stack_size, PROT_READ | PROT_WRITE), "stack");
}

Fiber::~Fiber() {
  if (!owns_stack_) return;
  ForgetFrames();
  munmap(stack_.data() - GUARD_SIZE, GUARD_SIZE + stack_.size());
}

// Frames that never returned have left their red zones behind.
void Fiber::ForgetFrames() {
#if defined(ZMX_ADDRESS_SANITIZER)
  if (stack_pointer_ == nullptr) return;
  // Starts a little below the saved pointer, but not below the stack itself.
  u8* const deepest = std::max(static_cast<u8*>(stack_pointer_) - 1024, stack_.data());
  __asan_unpoison_memory_region(deepest, static_cast<size_t>(stack_.data() + stack_.size() - deepest));
#endif
}

void Fiber::Start(void (*entry)(void*), void* argument) {
  ForgetFrames();
  entry_ = entry;
  argument_ = argument;
#if defined(__x86_64__)
  // As if it had switched away: six registers, the address to return to, and a null one that ends a trace.
  constexpr size_t REGISTERS = 6;
  // Eight slots, 64 bytes below the top. The switch pops six nulls and returns into Begin, leaving
  // the stack pointer 8 below the top, the alignment that the ABI expects on entry to a function.
  void** const frame = reinterpret_cast<void**>(stack_.data() + stack_.size()) - (REGISTERS + 2);
  std::fill_n(frame, REGISTERS + 2, nullptr);
  frame[REGISTERS] = reinterpret_cast<void*>(Begin);
  stack_pointer_ = frame;
#else
  getcontext(&context_);
  context_.uc_stack.ss_sp = stack_.data();
  context_.uc_stack.ss_size = stack_.size();
  makecontext(&context_, Begin, 0);
#endif
}

void Fiber::Begin() {
  // Null, because this run of the fiber has not left before and has no saved state to restore.
  Arrive(nullptr);
  arriving->entry_(arriving->argument_);
  std::abort();
}

void Fiber::SwitchTo(Fiber& next) {
  void* sanitizer_state = nullptr;
  leaving = this;
  arriving = &next;
#if defined(ZMX_ADDRESS_SANITIZER)
  __sanitizer_start_switch_fiber(&sanitizer_state, next.stack_.data(), next.stack_.size());
#endif
#if defined(__x86_64__)
  sim_switch_stacks(&stack_pointer_, next.stack_pointer_);
#else
  // `swapcontext` keeps its own stack pointer; this one only tells ForgetFrames how deep the stack
  // was.
  stack_pointer_ = __builtin_frame_address(0);
  swapcontext(&context_, &next.context_);
#endif
  // Runs when something switches back, and by then `leaving` names that fiber, not this one.
  Arrive(sanitizer_state);
}

void Fiber::Arrive([[maybe_unused]] void* sanitizer_state) {
#if defined(ZMX_ADDRESS_SANITIZER)
  const void* base = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(sanitizer_state, &base, &size);
  // A fiber that stands for the caller's stack learns its bounds here, when first left, so that
  // the switch back can announce them.
  if (!leaving->owns_stack_) leaving->stack_ = {static_cast<u8*>(const_cast<void*>(base)), size};
#endif
}

}  // namespace sim
