// One run of zmx-sim: the frame on its state folder, joined to the host's terminals and network.
#pragma once

#include <filesystem>
#include <string>

#include "sim/frame/frame.h"
#include "sim/host/pacer.h"

namespace sim {

struct SimulatorOptions {
  FrameOptions frame;
  std::filesystem::path image;
  std::filesystem::path state = "frame-state";
  std::filesystem::path config;
  IpAddress loopback = 0;  // The top controller's; the bottom one has the next.
  std::string tap;         // If it is named, it takes the place of the loopback addresses.
  Speed speed;
  bool headless = false;
};

// Returns after `ctl quit` or a signal. Throws std::runtime_error when it cannot start.
void run_simulator(const SimulatorOptions& options);

}  // namespace sim
