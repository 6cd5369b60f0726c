/*
 * Drives the pair of parts through whole-word bus cycles, with each command byte repeated on the
 * lanes that reach both. Identify must come first: it sets the base, the lanes and the size on
 * which everything else here depends. Changes then follow one pattern: issue the command, poll the
 * status where there is a result to wait for, and return to array mode so that the flash can be
 * read again.
 */
#include "storage/flash/intel_flash.h"

#include <algorithm>

#include "arch/bus.h"
#include "arch/cpu.h"
#include "base/bytes.h"
#include "storage/flash/flash.h"

namespace zmx {
namespace {

constexpr u32 ALL_LANES = 0xFFFFFFFF;
constexpr u32 STRAIGHT_LANES = 0x00FF00FF;
constexpr u32 SWAPPED_LANES = 0xFF00FF00;

constexpr u8 STATUS_READY = 0x80;
constexpr u8 STATUS_ERRORS = 0x7E;

constexpr u32 ERASE_TIME_LIMIT_US = 10'000'000;  // Twice the slowest that the data sheets allow.
constexpr u32 LONGEST_PAUSE_US = 256;

// An identifier code as both parts together put it on the bus.
constexpr u32 code_on_bus(u16 code, u32 lanes) {
  // For 0x0089 this gives 0x00890089 on straight lanes and 0x89008900 on swapped ones.
  return (lanes == SWAPPED_LANES ? swap_bytes(code) : code) * 0x00010001u;
}

}  // namespace

const IntelFlash::Part* IntelFlash::Identify(u32 base, std::span<const Part> parts) {
  base_ = base;
  // The wiring is not known yet, so the command goes out on all lanes, as 0x90909090, and reaches
  // the parts either way.
  lanes_ = ALL_LANES;
  Command(0, READ_IDENTIFIER);
  const u32 maker = Read(0);
  const u32 device = Read(WORD_SIZE);

  for (const Part& part : parts) {
    for (const u32 lanes : {STRAIGHT_LANES, SWAPPED_LANES}) {
      if (maker != code_on_bus(part.maker, lanes) || device != code_on_bus(part.device, lanes)) continue;
      lanes_ = lanes;
      size_ = part.total_size;
      return &part;
    }
  }
  Command(0, READ_ARRAY);
  return nullptr;
}

void IntelFlash::UnlockBlock(u32 offset) {
  SetLock(offset, UNLOCK);
  Command(offset, READ_ARRAY);
}

void IntelFlash::LockBlock(u32 offset) {
  SetLock(offset, LOCK);
  Command(offset, READ_ARRAY);
}

u32 IntelFlash::Read(u32 offset) const { return bus::read32(base_ + offset); }
void IntelFlash::Write(u32 offset, u32 word) const { bus::write32(base_ + offset, word); }

u8 IntelFlash::FirstPartsByte(u32 word) const {
  return static_cast<u8>(lanes_ == SWAPPED_LANES ? word >> 8 : word);
}

bool IntelFlash::Succeeds(u32 offset, u32 limit_us) const {
  // Only the pauses count towards the limit, so being preempted cannot make a healthy part look dead.
  u32 pause_us = 1;
  for (u32 waited_us = 0; waited_us <= limit_us; waited_us += pause_us) {
    const u32 status = Read(offset);
    // Errors are judged only once both parts are ready; while one is still busy, the polling goes
    // on.
    if ((status & ForBoth(STATUS_READY)) == ForBoth(STATUS_READY))
      return (status & ForBoth(STATUS_ERRORS)) == 0;
    pause_us = std::min(2 * pause_us, LONGEST_PAUSE_US);
    cpu::spin(pause_us * cpu::SPIN_TURNS_PER_US);
  }
  return false;
}

bool IntelFlash::EraseBlock(u32 offset) {
  // Error bits stay set until they are cleared, so one left from an earlier operation would make
  // this erase look failed.
  Command(offset, CLEAR_STATUS);
  Command(offset, ERASE);
  Command(offset, CONFIRM);
  const bool erased = Succeeds(offset, ERASE_TIME_LIMIT_US);
  Command(offset, READ_ARRAY);
  return erased;
}

u32 IntelFlash::WordOf(u32 word_offset, u32 offset, std::span<const u8> data) {
  u32 word = 0;
  // The first byte lands in the top lane. Three bytes AA BB CC for offset 0x102 give 0xFFFFAABB at
  // 0x100 and 0xCCFFFFFF at 0x104.
  for (u32 at = word_offset; at < word_offset + WORD_SIZE; ++at)
    word = word << 8 | (at >= offset && at - offset < data.size() ? data[at - offset] : FLASH_ERASED);
  return word;
}

}  // namespace zmx
