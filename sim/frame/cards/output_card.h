// An output card. For each output it selects one of the crosspoint paths, and it reports what it finds on the
// output, the main path and the redundant one. Inputs and outputs count from 0.
#pragma once

#include "sim/frame/cards/crosspoint_card.h"
#include "sim/frame/cards/input_card.h"

namespace sim {

// What lies in front of the output cards.
class VideoPaths {
 public:
  virtual std::optional<unsigned> InputOnPath(unsigned output, unsigned path) const = 0;
  virtual Rate RateOf(unsigned input) const = 0;

 protected:
  ~VideoPaths() = default;
};

class OutputCard final : public Card {
 public:
  OutputCard(const VideoPaths& paths, unsigned first_output);

  // A board with 36 outputs has the second 18 a frame's worth higher, once they are switched on.
  std::optional<unsigned> ChannelOf(unsigned output) const;
  std::optional<unsigned> InputAt(unsigned channel) const;

  void SetRedundancy(unsigned output, RedundancyWord word);

  // Faults, which stay with the slot.
  void SetMainPathDead(unsigned channel, bool dead) { channels_.at(channel).main_dead = dead; }
  void SetBypassed(unsigned channel, bool bypassed) { channels_.at(channel).bypassed = bypassed; }

 private:
  enum class Role { MAIN, REDUNDANT };

  struct Channel {
    RedundancyWord word;
    bool main_dead = false;
    bool bypassed = false;
  };

  u16 ReadOwn(u8 space, u16 index) const override;
  void OnReset() override;

  bool IsWide() const { return identity().outputs > SIGNALS_PER_CARD; }
  std::optional<unsigned> PathOf(unsigned channel, Role role) const;
  std::optional<unsigned> InputOn(unsigned channel, Role role) const;
  u16 StatusOf(std::optional<unsigned> input) const;
  u16 ReadStatus(u16 index) const;

  const VideoPaths& paths_;
  unsigned first_output_;
  std::array<Channel, 2 * SIGNALS_PER_CARD> channels_{};
};

}  // namespace sim
