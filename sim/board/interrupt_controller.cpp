/*
 * Keeps the levels of 64 sources and their mask as two 64-bit words, and sets the core's external
 * interrupt from their AND after each change. Nothing is latched, so a request ends when its
 * source drops the line or its mask bit is cleared.
 */
#include "sim/board/interrupt_controller.h"

namespace sim {
namespace {

enum Offset : u32 { SIPNR_H = 0x10C08, SIPNR_L = 0x10C0C, SIMR_H = 0x10C1C, SIMR_L = 0x10C20 };

}  // namespace

void InterruptController::MapInto(AddressMap& internal) {
  internal.Map(SIPNR_H, 8, *this, 0);
  internal.Map(SIMR_H, 8, *this, 0);
}

void InterruptController::SetLine(unsigned source, bool asserted) {
  // Source 33 becomes bit 30, which is 0x40000000 in the low register. The source must be below 64
  // for the shift to be defined.
  const u64 bit = u64{1} << (63 - source);
  lines_ = asserted ? lines_ | bit : lines_ & ~bit;
  Update();
}

u32 InterruptController::Read(u32 offset, unsigned /*bytes*/) {
  const u64 pair = offset == SIPNR_H || offset == SIPNR_L ? lines_ : mask_;
  return static_cast<u32>(offset == SIPNR_H || offset == SIMR_H ? pair >> 32 : pair);
}

// Each half of the mask is replaced without touching the other. Writes to the pending registers
// change nothing.
void InterruptController::Write(u32 offset, unsigned /*bytes*/, u32 value) {
  if (offset == SIMR_H) mask_ = u64{value} << 32 | (mask_ & UINT32_MAX);
  if (offset == SIMR_L) mask_ = (mask_ >> 32 << 32) | value;
  Update();
}

void InterruptController::Reset() {
  lines_ = mask_ = 0;
  Update();
}

}  // namespace sim
