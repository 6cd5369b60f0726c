// The driver for Intel C3 parts and their second sources, which are programmed a word at a time.
#include <array>

#include "kernel/print.h"
#include "storage/flash/intel_flash.h"

namespace zmx {
namespace {

constexpr u32 SMALL_BLOCK = 0x4000;
constexpr u32 LARGE_BLOCK = 0x20000;
constexpr u32 LOW_NV_AREA = 0x10000;
constexpr u32 MAIN_AREA = 0x20000;
constexpr u32 TOP_AREA_SIZE = 0x100000;  // It holds the settings store, and is left as it is.

class IntelC3 final : public IntelFlash {
 public:
  bool Attach(u32 base) override {
    const Part* part = Identify(base, PARTS);
    if (part == nullptr) return false;
    if (part->maker == SHARP) MakeOnePartition();
    puts("c3 flash identified");

    SetLocks(0, LOW_NV_AREA, LOCK_DOWN);
    puts("boot area locked down");
    SetLocks(LOW_NV_AREA, MAIN_AREA, LOCK);
    puts("low nv area locked");
    SetLocks(MAIN_AREA, Size() - TOP_AREA_SIZE, LOCK);
    puts("high nv area locked");

    Command(0, READ_ARRAY);
    puts("flash init done");
    return true;
  }

  u32 BlockSize(u32 offset) const override { return offset < MAIN_AREA ? SMALL_BLOCK : LARGE_BLOCK; }

  bool Program(u32 offset, std::span<const u8> data) override {
    const u32 first = offset - offset % WORD_SIZE;
    bool good = true;
    for (u32 word = first; good && word < offset + data.size(); word += WORD_SIZE) {
      Command(word, CLEAR_STATUS);
      Command(word, PROGRAM_WORD);
      Write(word, WordOf(word, offset, data));
      good = Succeeds(word, PROGRAM_TIME_LIMIT_US);
    }
    Command(first, READ_ARRAY);
    return good;
  }

 private:
  static constexpr std::array<Part, 6> PARTS = {{
      {INTEL, 0x88C1, 0x200000},
      {INTEL, 0x88C3, 0x400000},
      {INTEL, 0x88C5, 0x800000},
      {INTEL, 0x88CD, 0x1000000},
      {SHARP, 0x00B3, 0x1000000},
      {ST, 0x8849, 0x1000000},
  }};

  // Sharp's parts come up in partitions with a read mode each. The command that changes that takes the new
  // configuration from the address lines.
  void MakeOnePartition() const {
    constexpr u32 CONFIGURATION_WORD = 6;
    constexpr u32 PARTITION_BITS = 0x07000700;
    constexpr u32 SET_CONFIGURATION = 0x04040404;
    const u32 offset = ((Read(CONFIGURATION_WORD * WORD_SIZE) & ~PARTITION_BITS) * WORD_SIZE) % Size();
    Command(offset, LOCK_SETUP);
    Write(offset, SET_CONFIGURATION);
    Command(0, READ_IDENTIFIER);
  }

  void SetLock(u32 offset, Opcode lock) const override {
    for (const Opcode opcode : {READ_STATUS, LOCK_SETUP, lock, READ_STATUS}) Command(offset, opcode);
  }

  void SetLocks(u32 start, u32 end, Opcode lock) const {
    for (u32 offset = start; offset < end; offset += BlockSize(offset)) SetLock(offset, lock);
  }
};

IntelC3 driver;

}  // namespace

flash_driver& intel_c3_driver() { return driver; }

}  // namespace zmx
