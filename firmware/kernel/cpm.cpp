/*
 * Writes a command with the busy bit set and spins until the communications processor clears that
 * bit.
 */
#include "kernel/cpm.h"

#include "arch/mpc8270.h"
#include "kernel/critical_section.h"

namespace zmx {
namespace {

constexpr Register<u32> CPCR{0x119C0};
constexpr u32 CPCR_BUSY = 0x00010000;

void wait_until_idle() {
  while ((internal_registers.Read(CPCR) & CPCR_BUSY) != 0) {
  }
}

}  // namespace

void cpm_command(u32 command_word) {
  // Interrupts stay off so that no other command slips in between the wait and the write.
  const CriticalSection critical;
  wait_until_idle();
  internal_registers.Write(CPCR, command_word | CPCR_BUSY);
  wait_until_idle();
}

}  // namespace zmx
