#include "tests/support/network.h"

#include "board/address_map.h"
#include "net/netcfg.h"
#include "startup/network_start.h"
#include "storage/flash/bffs.h"
#include "storage/flash/flash.h"
#include "storage/settings/settings.h"

namespace zmx::test {

void StartNetwork(Board& board, const Board::Job& adjust) {
  board.Run([&] {
    flash_init(flash_base, flash_window_size);
    bf_init();
    settings_init();
    netcfg_load(true);
    if (adjust) adjust();
    start_network();
  });
}

}  // namespace zmx::test
