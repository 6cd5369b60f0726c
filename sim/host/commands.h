// The commands of `zmx-sim ctl`: what someone standing at the frame could see and do.
#pragma once

#include <string>
#include <vector>

#include "sim/engine/types.h"

namespace sim {

class Frame;
class Pacer;

// What the commands act on.
struct Bench {
  Frame& frame;
  Pacer& pacer;
  bool quit = false;
};

struct Outcome {
  std::string text = {};
  Time takes = 0ns;  // The command is done after so much simulated time.
};

// Throws std::invalid_argument, and changes nothing, when the words are not a command.
Outcome execute_command(Bench& bench, const std::vector<std::string>& words);

// A line for each command.
std::string command_help();

}  // namespace sim
