// The memory controller's bank for the FPGA. While the FPGA is being configured, a programmed access sequence
// makes the clock of its configuration port; afterwards it is an ordinary 32-bit device. For the loader.
#pragma once

namespace zmx {

void fpga_select_for_configuration();
void fpga_select_for_operation();

}  // namespace zmx
