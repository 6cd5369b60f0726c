// The route table in battery SRAM, as an engineer leaves it who has commissioned the frame.
#pragma once

#include "sim/engine/store.h"

namespace sim {

// Every output carries input 1 on its main path, and moves to its redundant path by itself. A controller
// that finds its SRAM blank chooses input 1 as well, but leaves the choice of path to the operator.
void write_commissioned_routes(Store& sram, unsigned outputs);

}  // namespace sim
