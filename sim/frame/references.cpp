/*
 * Runs two free-standing clocks, each with a timer for the frame's start and one for its switching
 * point. `BeginFrame` advances the count and sets both timers again; `Switch` tells the listeners.
 * Both then raise interrupts in the attached FPGAs, which all read the same registers.
 */
#include "sim/frame/references.h"

#include <algorithm>

namespace sim {
namespace {

struct Timing {
  Time period;
  unsigned frames;
  Time switching_point;  // Into the frame.
};
constexpr Timing TIMINGS[References::COUNT] = {{40ms, 25, 352us}, {33'366'667ns, 30, 413us}};

constexpr u32 FIRST_REGISTER = 0x1C40;
enum Word : u32 { STATUS, STANDARD_1, STANDARD_2, COUNTER_50, COUNTER_60, WORD_COUNT };

// Of the first input or reference; those of the second are one bit higher.
constexpr u32 PRESENT_AND_LOCKED = 0x05;
constexpr u32 SUPPORTED = 0x10;
constexpr u32 FRAME_INTERRUPT = 1u << 16;
constexpr u32 SWITCHING_POINT_INTERRUPT = 1u << 26;

constexpr u32 SUPPORTED_STANDARDS[] = {References::PAL, References::NTSC, 4, 5, 7, 16};

}  // namespace

References::Clock::Clock(References& owner, unsigned reference)
    : frame(owner.engine_, [&owner, reference] { owner.BeginFrame(reference); }),
      switching_point(owner.engine_, [&owner, reference] { owner.Switch(reference); }) {
  // The count starts at 0 and moves before it is shown, so the first frame, one period from now,
  // has count 1.
  frame.After(TIMINGS[reference].period);
}

References::References(Engine& engine) : engine_(engine) {
  for (unsigned reference = 0; reference < COUNT; ++reference) clocks_.emplace_back(*this, reference);
}

unsigned References::FramesACount(unsigned reference) { return TIMINGS[reference].frames; }

void References::Attach(Fpga& fpga) {
  fpgas_.push_back(&fpga);
  fpga.registers().Map(FIRST_REGISTER, 4 * WORD_COUNT, registers_);
}

void References::BeginFrame(unsigned reference) {
  const Timing& timing = TIMINGS[reference];
  Clock& clock = clocks_[reference];
  clock.count = (clock.count + 1) % timing.frames;
  // A frozen register keeps its old value while the true count runs on, and jumps to it at the
  // first frame after thawing.
  if (!clock.frozen) clock.counter_register = clock.count;
  if (watcher_) watcher_(reference, Tick::FRAME);
  Interrupt(reference, FRAME_INTERRUPT);

  // Both times are reckoned from the frame's start, so the switching point does not stretch the
  // period: reference 0 switches after 352 us and begins again after 40 ms.
  const Time began = clock.frame.when();
  clock.switching_point.At(began + timing.switching_point);
  clock.frame.At(began + timing.period);
}

void References::Switch(unsigned reference) {
  Clock& clock = clocks_[reference];
  ++clock.switching_points;
  if (watcher_) watcher_(reference, Tick::SWITCHING_POINT);
  for (const Listener& listener : listeners_) listener(reference, clock.count);
  Interrupt(reference, SWITCHING_POINT_INTERRUPT);
  // Counted down only after this frame's second interrupt is withheld, so a skipped frame loses
  // both.
  if (clock.frames_to_skip > 0) --clock.frames_to_skip;
}

void References::Interrupt(unsigned reference, u32 first_bit) {
  if (clocks_[reference].frames_to_skip > 0) return;
  for (Fpga* fpga : fpgas_) {
    // Reference 0 raises bits 16 and 26, reference 1 bits 17 and 27.
    if (fpga->configured()) fpga->RaiseEvents(first_bit << reference);
  }
}

u32 References::InputStatus() const {
  u32 status = 0;
  for (unsigned input = 0; input < COUNT; ++input) {
    if (!inputs_[input]) continue;
    const bool supported = std::ranges::count(SUPPORTED_STANDARDS, *inputs_[input]) != 0;
    // A supported standard gives 0x15 at input 0 and 0x2A at input 1, so 0x3F when both are good.
    status |= (PRESENT_AND_LOCKED | (supported ? SUPPORTED : 0)) << input;
  }
  return status;
}

u32 References::Registers::Read(u32 offset, unsigned /*bytes*/) {
  const u32 word = offset / 4;
  if (word == STATUS) return owner_.InputStatus();
  // An unplugged input reads as 0, the same as PAL; only the status word tells them apart.
  if (word < COUNTER_50) return owner_.inputs_[word - STANDARD_1].value_or(0);
  return owner_.clocks_[word - COUNTER_50].counter_register << 1;
}

}  // namespace sim
