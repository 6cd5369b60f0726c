/*
 * Gives access to the SRAM by words and by bytes, hiding three ways in which boards wire it.
 * `sramInit` has to run first, since the wiring it picks sets both the address step and the data
 * lines of each access. The byte functions split a range into words and go through the word
 * functions.
 */
#include "board/sram.h"

#include "base/assert.h"
#include "base/bytes.h"
#include "board/battery_memory.h"

namespace zmx {
namespace {

enum class Wiring {
  LOW_BYTE_SHIFTED,  // Up to revision A: a 32-bit port, with the low byte one data line too low.
  UPPER_HALF,        // Revision B: a 32-bit port.
  NARROW,            // A 16-bit port.
};

Wiring wiring = Wiring::NARROW;

// A word takes 2 bytes of address space on the narrow port and 4 on the wide ones: index 3 is at 6
// or at 12.
u32 address_of(u32 index) { return sram_base + index * (wiring == Wiring::NARROW ? 2 : 4); }

// On a 32-bit port the high byte is always on the top eight lines.
constexpr int HIGH_BYTE_SHIFT = 24;
int low_byte_shift() { return wiring == Wiring::LOW_BYTE_SHIFTED ? 15 : 16; }

// The bytes that a range has in its first word.
struct WordPart {
  // Offset 5 with 4 bytes left gives word 2, first byte 1, count 1; the next part is word 3 whole,
  // and the last is one byte of word 4.
  WordPart(u32 offset, size_t size)
      : index(offset / 2), first(offset % 2), count(std::min(size, 2 - first)) {}

  u32 index;
  // Must stay declared before `count`, whose initialiser uses it.
  size_t first;
  size_t count;
};

}  // namespace

void sramInit() {
  const int revision = board_revision_letter();
  if (revision <= 'A')
    wiring = Wiring::LOW_BYTE_SHIFTED;
  else
    wiring = revision == 'B' ? Wiring::UPPER_HALF : Wiring::NARROW;
  program_chip_select(BatteryChipSelect::SRAM, sram_base,
                      wiring == Wiring::NARROW ? PortWidth::BITS_16 : PortWidth::BITS_32);
}

u16 sramReadWord(u32 index) {
  if (index >= SRAM_WORD_COUNT) return 0;
  if (wiring == Wiring::NARROW) return bus::read16(address_of(index));

  const u32 lines = bus::read32(address_of(index));
  return static_cast<u16>(lines >> HIGH_BYTE_SHIFT << 8 | (lines >> low_byte_shift() & 0xFF));
}

void sramWriteWord(u32 index, u16 value) {
  if (index >= SRAM_WORD_COUNT) return;
  if (wiring == Wiring::NARROW) return bus::write16(address_of(index), value);

  // 0x1234 goes out as 0x12340000, or as 0x121A0000 where the low byte sits one line lower.
  bus::write32(address_of(index), u32{value} >> 8 << HIGH_BYTE_SHIFT | (value & 0xFFu) << low_byte_shift());
}

void sramClear() {
  clear_gently(SRAM_WORD_COUNT, [](u32 index) { sramWriteWord(index, 0); });
}

void sramRead(int sramOffset, void* buffer, int sz) {
  ZMX_ASSERT(sramOffset >= 0);
  ZMX_ASSERT((sramOffset + sz) <= 131071);
  for (int done = 0; done < sz;) {
    const WordPart part(static_cast<u32>(sramOffset + done), static_cast<size_t>(sz - done));
    u8 word[2];
    store_be16(word, sramReadWord(part.index));
    std::copy_n(word + part.first, part.count, static_cast<u8*>(buffer) + done);
    done += static_cast<int>(part.count);
  }
}

void sramWrite(int sramOffset, const void* buffer, int sz) {
  ZMX_ASSERT(sramOffset >= 0);
  ZMX_ASSERT((sramOffset + sz) <= 131071);
  for (int done = 0; done < sz;) {
    const WordPart part(static_cast<u32>(sramOffset + done), static_cast<size_t>(sz - done));
    u8 word[2] = {};
    // A part of one byte needs the word's other byte, which is written back with it. Two threads
    // that write the two halves of one word must therefore take turns.
    if (part.count < sizeof word) store_be16(word, sramReadWord(part.index));
    std::copy_n(static_cast<const u8*>(buffer) + done, part.count, word + part.first);
    sramWriteWord(part.index, load_be16(word));
    done += static_cast<int>(part.count);
  }
}

}  // namespace zmx
