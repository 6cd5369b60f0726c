// The two video references, 25 and 29.97 frames a second, as every FPGA and the cards see them: in phase, and
// running on whether or not a signal is plugged in. Reference 0 is the 50 Hz one.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>

#include "sim/board/fpga.h"

namespace sim {

class References : Pinned {
 public:
  static constexpr unsigned COUNT = 2;
  static constexpr u32 PAL = 0;
  static constexpr u32 NTSC = 1;

  // The count is that of the frame which has just begun.
  using Listener = std::function<void(unsigned reference, unsigned count)>;

  explicit References(Engine& engine);

  void Attach(Fpga& fpga);
  void OnSwitchingPoint(Listener listener) { listeners_.push_back(std::move(listener)); }

  // For a test that times what the frame does: hears each frame begin and each switching point, before any
  // FPGA does. One at a time; an empty one stops it.
  enum class Tick { FRAME, SWITCHING_POINT };
  using Watcher = std::function<void(unsigned reference, Tick tick)>;
  void Watch(Watcher watcher) { watcher_ = std::move(watcher); }

  // The frame count runs from 0 to one less than this, and is that of the frames begun so far, modulo this.
  static unsigned FramesACount(unsigned reference);

  u64 switching_points(unsigned reference) const { return clocks_.at(reference).switching_points; }

  // The standard at input 0 or 1; nothing when it is unplugged. They start as PAL and NTSC.
  void SetInput(unsigned input, std::optional<u32> standard) { inputs_.at(input) = standard; }

  // Faults, of the FPGAs alone: the video runs on.
  void FreezeCounter(unsigned reference, bool frozen) { clocks_.at(reference).frozen = frozen; }
  void SkipInterrupts(unsigned reference, unsigned frames) { clocks_.at(reference).frames_to_skip = frames; }

 private:
  struct Clock {
    Clock(References& owner, unsigned reference);

    Timer frame;
    Timer switching_point;
    unsigned count = 0;
    unsigned counter_register = 0;
    u64 switching_points = 0;
    bool frozen = false;
    unsigned frames_to_skip = 0;
  };

  // One for all FPGAs: nothing in it can be written.
  class Registers final : public Device {
   public:
    explicit Registers(const References& owner) : owner_(owner) {}
    u32 Read(u32 offset, unsigned bytes) override;
    void Write(u32 /*offset*/, unsigned /*bytes*/, u32 /*value*/) override {}

   private:
    const References& owner_;
  };

  void BeginFrame(unsigned reference);
  void Switch(unsigned reference);
  void Interrupt(unsigned reference, u32 first_bit);
  u32 InputStatus() const;

  Engine& engine_;
  std::deque<Clock> clocks_;
  std::array<std::optional<u32>, COUNT> inputs_ = {PAL, NTSC};
  Registers registers_{*this};
  std::vector<Fpga*> fpgas_;
  std::vector<Listener> listeners_;
  Watcher watcher_;
};

}  // namespace sim
