// Configures the FPGA from an entry of the image file. For the start-up thread, before any user of the FPGA.
#pragma once

namespace zmx {

enum FpgaLoadResult : int {
  FPGA_LOADED = 0,
  FPGA_PIN_TEST_FAILED = -1,
  FPGA_ENTRY_NOT_FOUND = -2,
  FPGA_DONE_LOW = -4,
  FPGA_NOT_READY = -5,
};

// Says on the console what went wrong.
FpgaLoadResult fpga_load(const char* name);

// Two steps of start-up. The first makes three attempts; if all failed, the second chooses slave mode.
void fpga_start();
void decide_master_mode();

// For bringing up a board, from a debugger.
void fpga_load_test();
void fpga_drive_program(bool high);

}  // namespace zmx
