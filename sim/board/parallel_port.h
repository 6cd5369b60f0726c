// One of the processor's parallel ports: direction, function and latch of 32 pins, and the level of each.
// A pin that nothing drives idles high.
#pragma once

#include "sim/engine/bus.h"

namespace sim {

class ParallelPort final : public Device {
 public:
  class Listener {
   public:
    // The processor changed some of the pins that it listens to.
    virtual void OnPins(u32 levels, u32 changed) = 0;

   protected:
    ~Listener() = default;
  };

  void Listen(u32 pins, Listener& listener) { listeners_.push_back({pins, &listener}); }

  // From outside; it counts for pins that are not outputs. Wakes no listener, and outlasts a reset.
  void Drive(u32 pins, bool high) { outside_ = high ? outside_ | pins : outside_ & ~pins; }

  u32 levels() const { return (latch_ & outputs()) | (outside_ & ~outputs()); }
  u32 outputs() const { return direction_ & ~dedicated_; }  // General-purpose ones.
  u32 direction() const { return direction_; }
  u32 dedicated() const { return dedicated_; }
  u32 special_option() const { return special_option_; }

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  struct Subscription {
    u32 pins;
    Listener* listener;
  };

  void Announce(u32 previous_levels);

  u32 direction_ = 0;
  u32 dedicated_ = 0;
  u32 special_option_ = 0;
  u32 open_drain_ = 0;
  u32 latch_ = 0;
  u32 outside_ = ~0u;
  std::vector<Subscription> listeners_;
};

}  // namespace sim
