// Listens on both F-Links of a frame, and keeps the crosspoint packets that its controllers send.
#pragma once

#include <array>
#include <utility>

#include "sim/frame/frame.h"

namespace zmx::test {

class CrosspointTap : sim::Pinned {
 public:
  // Both from 1.
  using Route = std::pair<int, int>;  // Destination, source.

  struct Packet {
    unsigned link;
    std::array<sim::u64, 2> switching_points;  // How many each reference had had when it left.
    sim::Bytes bytes;
    std::vector<Route> routes;
  };

  explicit CrosspointTap(sim::Frame& frame);
  ~CrosspointTap();

  // Those that were sent since the last time.
  std::vector<Packet> Take() { return std::exchange(packets_, {}); }
  std::vector<Route> TakeRoutes();

 private:
  void Hear(unsigned link, sim::ByteView bytes);

  sim::Frame& frame_;
  std::vector<Packet> packets_;
};

}  // namespace zmx::test
