// The entry point. The boot loader has loaded the image at address 0, mapped main memory and the devices (the
// latter uncached, the flash too) to themselves by block translation, and left its stack for us to use.
#include <span>

#include "arch/exceptions.h"
#include "arch/powerpc/registers.h"

// From the linker script.
using Constructor = void (*)();
extern "C" const Constructor constructors_start[], constructors_end[];
extern "C" zmx::u32 zeroed_start[], zeroed_end[];

// NOLINTNEXTLINE(bugprone-reserved-identifier): the entry point's customary name.
extern "C" [[noreturn]] void _start(int argc, const char* const* argv, const char* const* environment) {
  using namespace zmx;
  // Until the kernel starts the vectors are the boot loader's, so nothing may trap.
  cpu::write_machine_state((cpu::read_machine_state() & ~STATE_INTERRUPTS) | STATE_FLOATING_POINT);

  for (u32& word : std::span(zeroed_start, zeroed_end)) word = 0;
  environ = environment;
  for (const Constructor construct : std::span(constructors_start, constructors_end)) construct();
  board_start(argc, argv);
}
