// The PHY of one uplink as its management lines show it. It answers reads at address 16.
#pragma once

#include "sim/board/mpc8270.h"

namespace sim {

class Phy final : ParallelPort::Listener, Pinned {
 public:
  enum Uplink : unsigned { REAR, FRONT };
  enum class Link { DOWN, MBIT_100, MBIT_1000 };

  // Only the rear uplink has a cable at first.
  Phy(Mpc8270& chip, Uplink uplink);

  void Reset();

  void SetLink(Link link) { link_ = link; }
  void SetAbsent(bool absent) { absent_ = absent; }

 private:
  enum class Phase { PREAMBLE, REQUEST, REPLY };

  void OnPins(u32 levels, u32 changed) override;
  void Enter(Phase phase);
  void OnRequest(u32 request);
  u16 Register(u32 number) const;

  ParallelPort& port_;
  u32 clock_line_;
  u32 data_line_;
  Link link_;
  bool absent_ = false;

  Phase phase_ = Phase::PREAMBLE;
  unsigned bits_ = 0;  // Of this phase.
  u32 shift_ = 0;
};

}  // namespace sim
