// From the boot loader's jump to the first thread. Runs alone, on the boot loader's stack, interrupts off.
#pragma once

namespace zmx {

// All of `board_start` before the first thread is created. Halts when the image is not this board's.
void board_prepare(int argc, const char* const* argv);

// Creates the thread "init".
void create_init_thread();

}  // namespace zmx
