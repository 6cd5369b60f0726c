/*
 * Starts settings and network in one job on the board, with the caller's changes made before the
 * stack starts.
 */
#include "tests/support/network.h"

#include "net/netcfg.h"
#include "startup/network_start.h"
#include "tests/support/storage.h"

namespace zmx::test {

void StartNetwork(Board& board, const Board::Job& adjust) {
  board.Run([&] {
    StartSettings();
    netcfg_load(true);
    if (adjust) adjust();
    start_network();
  });
}

}  // namespace zmx::test
