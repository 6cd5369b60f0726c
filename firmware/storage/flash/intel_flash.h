// What both families of boot flash share: two 16-bit parts with the Intel command set, side by side on the
// 32-bit bus. Every access is one word that covers both.
#pragma once

#include "storage/flash/flash_driver.h"

namespace zmx {

class IntelFlash : public flash_driver {
 public:
  u32 Size() const final { return size_; }
  bool EraseBlock(u32 offset) final;
  void UnlockBlock(u32 offset) final;
  void LockBlock(u32 offset) final;

 protected:
  static constexpr u32 WORD_SIZE = 4;
  static constexpr u32 PROGRAM_TIME_LIMIT_US = 20'000;

  enum Opcode : u8 {
    READ_ARRAY = 0xFF,
    READ_IDENTIFIER = 0x90,
    READ_QUERY = 0x98,
    READ_STATUS = 0x70,
    CLEAR_STATUS = 0x50,
    PROGRAM_WORD = 0x40,
    PROGRAM_BUFFER = 0xE8,
    ERASE = 0x20,
    CONFIRM = 0xD0,
    LOCK_SETUP = 0x60,  // Followed by one of these:
    LOCK = 0x01,
    UNLOCK = 0xD0,
    LOCK_DOWN = 0x2F,  // Until the next reset.
  };

  enum Maker : u16 { INTEL = 0x0089, SHARP = 0x00B0, ST = 0x0020 };

  struct Part {
    Maker maker;
    u16 device;
    u32 total_size;  // Of the pair.
  };

  ~IntelFlash() = default;

  // May leave the parts in any read mode.
  virtual void SetLock(u32 offset, Opcode lock) const = 0;

  // Finds the fitted pair in the table, under either wiring of the byte lanes, and leaves it in identifier
  // mode. Null when it is not there.
  const Part* Identify(u32 base, std::span<const Part> parts);

  u32 Read(u32 offset) const;
  void Write(u32 offset, u32 word) const;

  // A byte for the low data lines of both parts, and the bytes that they answer with there.
  void Command(u32 offset, u8 byte) const { Write(offset, ForBoth(byte)); }
  u8 FirstPartsByte(u32 word) const;
  bool PartsAgree(u32 word) const { return (word & lanes_) == ForBoth(FirstPartsByte(word)); }

  // Polls the status. False when a part reports an error, or is still busy after the limit.
  bool Succeeds(u32 offset, u32 limit_us) const;

  // The word at `word_offset` when `data` goes to `offset`. Other bytes are 0xFF, which programs nothing.
  static u32 WordOf(u32 word_offset, u32 offset, std::span<const u8> data);

 private:
  u32 ForBoth(u8 byte) const { return byte * 0x01010101u & lanes_; }

  u32 base_ = 0;
  u32 size_ = 0;
  u32 lanes_ = 0;  // The bus lines that reach the parts' low data lines.
};

}  // namespace zmx
