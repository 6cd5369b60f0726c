// The processor core: it runs the hosted image and answers its board calls. Firmware code takes no time by
// itself; each call takes a little, varied by the seed, and that is where interrupts arrive.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/engine/bus.h"
#include "sim/engine/engine.h"
#include "sim/engine/fiber.h"
#include "sim/engine/image.h"
#include "sim/engine/ram.h"

namespace sim {

class Processor final : public Runner {
 public:
  static constexpr Time TIME_BASE_TICK = 40ns;  // A quarter of the 100 MHz bus clock.

  Processor(Engine& engine, AddressMap& bus, Ram& memory);

  // Jumps to the entry point as the boot loader does. The strings are copied.
  void Start(zmx::hosted::Entry entry, std::vector<std::string> arguments,
             std::vector<std::string> environment);

  // No further instruction runs. May be called from inside one of its own bus accesses.
  void Stop();

  void SetExternalInterrupt(bool asserted);
  void RaiseMachineCheck();

  // Hears each line that the image notes, in no time. Without a listener they go nowhere.
  void OnNote(std::function<void(std::string_view)> listener) { note_listener_ = std::move(listener); }

  // What the time base reads at the next start: 0, unless a test wants to see it wrap.
  void PresetTimeBase(u64 ticks) { time_base_at_start_ = ticks; }

 private:
  struct Calls;

  void Run() override;
  static void Boot(void* processor);
  Fiber& NewFiber();
  void Raise(u32 bit);

  void Spend(Time least);
  void CatchUp();
  void CheckDecrementer();
  void Rest(Time until, u32 wake);
  void Yield(Time resume_at);
  std::int64_t Ticks() const { return (engine_.now() - started_at_) / TIME_BASE_TICK; }

  Engine& engine_;
  AddressMap& bus_;
  zmx::hosted::BoardCalls calls_;
  u32 pending_ = 0;
  u32 wake_ = 0;  // The pending bits that end its rest.
  Time resting_since_{};
  u32 jitter_;
  bool stopped_ = true;

  Time started_at_{};
  u64 time_base_at_start_ = 0;
  std::int64_t decrementer_zero_ = 0;  // The tick at which the decrementer reads 0.
  Time decrementer_due_ = NEVER;

  Fiber engine_fiber_;
  Fiber* current_ = nullptr;
  std::vector<std::unique_ptr<Fiber>> fibers_;  // Kept across resets.
  size_t fibers_in_use_ = 0;

  std::function<void(std::string_view)> note_listener_;

  zmx::hosted::Entry entry_ = nullptr;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<const char*> strings_;  // Both lists as the entry point takes them.
};

}  // namespace sim
