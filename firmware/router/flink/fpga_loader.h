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

// The start-up step: three attempts, and then the decision on `master_mode`.
void fpga_start();

// For bringing up a board, from a debugger.
void fpga_load_test();
void fpga_drive_program(bool high);

}  // namespace zmx
