/*
 * Runs the hosted image on fibers within the engine's thread and charges simulated time for its
 * board calls. Run switches to the image's current fiber, which keeps control until a call reaches
 * the horizon; Yield then records when to resume and switches back to the engine. Pending
 * interrupts are bits that the image shares through a pointer, and Raise also wakes a processor
 * that rests on one of them. Nothing runs until Start has set a resume time.
 */
#include "sim/engine/processor.h"

#include <algorithm>

namespace sim {
namespace {

using zmx::hosted::PENDING_DECREMENTER;
using zmx::hosted::PENDING_EXTERNAL;
using zmx::hosted::PENDING_MACHINE_CHECK;

// The least that each takes; the seed adds up to 31 ns.
constexpr Time BUS_ACCESS = 50ns;
constexpr Time TIME_BASE_READ = 20ns;
constexpr Time KERNEL_CALL = 150ns;
constexpr Time SPIN_TURN = 10ns;

constexpr size_t STACK_SIZE = 1 << 20;
constexpr size_t STACK_RESERVE = 64 << 10;  // For the models and the panic that follow an overflow.

}  // namespace

inline void Processor::Spend(Time least) {
  // The top five bits give 0 to 31, so a bus access takes 50 to 81 ns. The low bits of such a
  // generator repeat too soon to be of use.
  jitter_ = jitter_ * 1664525 + 1013904223;
  engine_.Advance(least + Time(jitter_ >> 27));
  if (engine_.now() >= std::min(engine_.horizon(), decrementer_due_)) [[unlikely]]
    CatchUp();
}

// The board calls.
struct Processor::Calls {
  static Processor& Of(void* board) { return *static_cast<Processor*>(board); }

  static u32 Read(void* board, u32 address, unsigned bytes) {
    const u32 value = Of(board).bus_.Read(address, bytes);
    Of(board).Spend(BUS_ACCESS);
    return value;
  }

  static void Write(void* board, u32 address, unsigned bytes, u32 value) {
    // The write comes before the time it takes: a model that sets a timer or stops the processor
    // lowers the horizon, and Spend then notices at once.
    Of(board).bus_.Write(address, bytes, value);
    Of(board).Spend(BUS_ACCESS);
  }

  static u64 TimeBase(void* board) {
    Processor& self = Of(board);
    // Time passes before the reading, so the result includes any wait for the rest of the
    // simulation.
    self.Spend(TIME_BASE_READ);
    return self.time_base_at_start_ + static_cast<u64>(self.Ticks());
  }

  static std::int32_t Decrementer(void* board) {
    return static_cast<std::int32_t>(Of(board).decrementer_zero_ - Of(board).Ticks());
  }

  static void SetDecrementer(void* board, std::int32_t value) {
    Processor& self = Of(board);
    self.decrementer_zero_ = self.Ticks() + value;
    // Due one tick after zero, when the value turns to -1. Set to 10 at tick 100, it reads 0 at
    // tick 110 and is due 111 ticks, or 4440 ns, after the start.
    self.decrementer_due_ = self.started_at_ + (self.decrementer_zero_ + 1) * TIME_BASE_TICK;
  }

  static void KernelCall(void* board) { Of(board).Spend(KERNEL_CALL); }

  static u32 Spin(void* board, u32 turns, u32 wake) {
    Processor& self = Of(board);
    const Time end = self.engine_.now() + turns * SPIN_TURN;
    self.Rest(end, wake);
    // The turns left over: 1000 turns last 10 us, and a wake-up after 4 us returns 600.
    return static_cast<u32>(std::max(end - self.engine_.now(), Time{0}) / SPIN_TURN);
  }

  static void Wait(void* board, u32 wake) { Of(board).Rest(NEVER, wake); }

  static void* CreateContext(void* board, const void** stack_limit) {
    Fiber& fiber = Of(board).NewFiber();
    *stack_limit = fiber.stack_base() + STACK_RESERVE;
    return &fiber;
  }

  static void StartContext(void* /*board*/, void* context, void (*entry)(void*), void* argument) {
    static_cast<Fiber*>(context)->Start(entry, argument);
  }

  static void SwitchContext(void* board, void* context) {
    auto* const next = static_cast<Fiber*>(context);
    // `current_` must change before the switch, since Yield leaves from whatever fiber it names.
    std::exchange(Of(board).current_, next)->SwitchTo(*next);
  }

  static void Note(void* board, const char* text, u32 size) {
    if (const auto& listener = Of(board).note_listener_) listener(std::string_view(text, size));
  }
};

Processor::Processor(Engine& engine, AddressMap& bus, Ram& memory)
    : engine_(engine),
      bus_(bus),
      calls_{.board = this,
             .pending = &pending_,
             .memory = memory.bytes().data(),
             .memory_size = static_cast<u32>(memory.bytes().size()),
             .read = Calls::Read,
             .write = Calls::Write,
             .time_base = Calls::TimeBase,
             .decrementer = Calls::Decrementer,
             .set_decrementer = Calls::SetDecrementer,
             .kernel_call = Calls::KernelCall,
             .spin = Calls::Spin,
             .wait = Calls::Wait,
             .create_context = Calls::CreateContext,
             .start_context = Calls::StartContext,
             .switch_context = Calls::SwitchContext,
             .note = Calls::Note},
      jitter_(static_cast<u32>(engine.random().Next())) {
  // The engine keeps a plain pointer and has no way to drop it, so the processor must exist for as
  // long as the engine runs.
  engine.Add(*this);
}

void Processor::Start(zmx::hosted::Entry entry, std::vector<std::string> arguments,
                      std::vector<std::string> environment) {
  entry_ = entry;
  arguments_ = std::move(arguments);
  environment_ = std::move(environment);
  // Holds pointers into the two lists, so it is rebuilt after they are replaced. Two arguments and
  // one variable give five entries: two strings, null, one string, null.
  strings_.clear();
  for (const auto* list : {&arguments_, &environment_}) {
    for (const std::string& text : *list) strings_.push_back(text.c_str());
    strings_.push_back(nullptr);
  }

  stopped_ = false;
  pending_ = wake_ = 0;
  started_at_ = resume_at_ = engine_.now();
  decrementer_due_ = NEVER;
  // Hands out the stacks from the first again, which ends every context of the previous run. Start
  // must therefore not be called on one of them.
  fibers_in_use_ = 0;
  current_ = &NewFiber();
  current_->Start(Boot, this);
}

void Processor::Boot(void* processor) {
  const Processor& self = *static_cast<Processor*>(processor);
  const size_t argc = self.arguments_.size();
  self.entry_(static_cast<int>(argc), self.strings_.data(), &self.strings_[argc + 1], &self.calls_);
}

void Processor::Stop() {
  stopped_ = true;
  wake_ = 0;
  resume_at_ = NEVER;
  // With the horizon gone, the next Spend yields, and Yield sees `stopped_` and sets no time to
  // resume.
  if (engine_.IsRunning(*this)) engine_.Interrupt();
}

Fiber& Processor::NewFiber() {
  if (fibers_in_use_ == fibers_.size()) fibers_.push_back(std::make_unique<Fiber>(STACK_SIZE));
  return *fibers_[fibers_in_use_++];
}

void Processor::SetExternalInterrupt(bool asserted) {
  if (asserted) return Raise(PENDING_EXTERNAL);
  pending_ &= ~PENDING_EXTERNAL;
}

void Processor::RaiseMachineCheck() { Raise(PENDING_MACHINE_CHECK); }

void Processor::Raise(u32 bit) {
  pending_ |= bit;
  // The cause may lie a little in this processor's past, but its own time never runs backwards.
  if ((wake_ & bit) != 0) engine_.Wake(*this, std::max(engine_.now(), resting_since_));
}

void Processor::Run() { engine_fiber_.SwitchTo(*current_); }

void Processor::Yield(Time resume_at) {
  resume_at_ = stopped_ ? NEVER : resume_at;
  current_->SwitchTo(engine_fiber_);
}

void Processor::CatchUp() {
  // Comes back at its own time, once the engine has brought everything else far enough.
  if (engine_.now() >= engine_.horizon()) Yield(engine_.now());
  CheckDecrementer();
}

void Processor::CheckDecrementer() {
  if (engine_.now() < decrementer_due_) return;
  // Disarmed, so that each setting raises the interrupt once.
  decrementer_due_ = NEVER;
  pending_ |= PENDING_DECREMENTER;
}

void Processor::Rest(Time until, u32 wake) {
  while ((pending_ & wake) == 0 && engine_.now() < until) {
    const Time next = std::min(until, decrementer_due_);
    // Short of the horizon nothing else can happen first, so time jumps ahead without a switch.
    // Otherwise the engine runs, and the loop checks again, because a wake-up may come early or
    // the decrementer may not be among the wake bits.
    if (next < engine_.horizon()) {
      engine_.Advance(next - engine_.now());
    } else {
      wake_ = wake;
      resting_since_ = engine_.now();
      Yield(next);
      wake_ = 0;
    }
    CheckDecrementer();
  }
}

}  // namespace sim
