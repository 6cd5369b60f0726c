// The FPGA's interrupt: it serves the F-Links and the FPGA's UARTs, and gives the router its reference ticks.
#pragma once

namespace zmx {

void frame_sync_init();

}  // namespace zmx
