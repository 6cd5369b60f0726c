// For tests of services that need the network on a board with `Boot::KERNEL`.
#pragma once

#include "tests/support/board.h"

namespace zmx::test {

// Starts the boot flash, the settings store and the stack, with the addresses that the flash has. `adjust`
// runs on the board once they are loaded, and may change them with the `netcfg_set` calls.
void StartNetwork(Board& board, const Board::Job& adjust = {});

}  // namespace zmx::test
