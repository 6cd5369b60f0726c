// One of the settings store's two flash blocks: a state byte, then a log of records that only grows. Every
// step of a change clears one more bit of a status byte, so a scan can tell how far a power cut let it get.
// Used under the store's mutex.
#pragma once

#include <optional>
#include <span>

#include "arch/types.h"

namespace zmx {

// A block runs through the first four in order, and is erased again only when it is next needed.
enum class BlockState : u8 {
  ERASED = 0xFF,
  RECEIVING = 0xFB,  // A copy of the other block's live records.
  ACTIVE = 0xF9,
  OBSOLETE = 0xF8,
  UNKNOWN = 0x00,
};

enum class RecordStatus : u8 {
  FREE = 0xFF,
  WRITING_HEADER = 0x7F,
  WRITING_DATA = 0x3F,
  VALID = 0x1F,
  DISCARDED = 0x0F,
};

inline constexpr u32 NV_BLOCK_HEADER_SIZE = 4;
inline constexpr u32 NV_RECORD_HEADER_SIZE = 6;

struct RecordHeader {
  u32 offset;  // Within the block.
  RecordStatus status;
  u8 checksum;
  u16 id;
  u16 size;
};

class SettingsBlock {
 public:
  // Walks the valid and the discarded records, oldest first.
  class Scan {
   public:
    explicit Scan(const SettingsBlock& block) : block_(block) {}

    std::optional<RecordHeader> Next();

    // After the last record. Nothing may be appended to a damaged log, so it counts as full.
    bool damaged() const { return damaged_; }
    u32 append_offset() const { return damaged_ ? block_.size_ : offset_; }

   private:
    const SettingsBlock& block_;
    u32 offset_ = NV_BLOCK_HEADER_SIZE;
    bool damaged_ = false;
  };

  // `file` is the open boot-flash file of the whole flash. Reads the block's state.
  void Open(int file, u32 base, u32 size);

  BlockState state() const { return state_; }
  u32 append_offset() const { return append_offset_; }
  bool HasRoomFor(u32 data_size) const { return append_offset_ + NV_RECORD_HEADER_SIZE + data_size <= size_; }

  // These two change only what is remembered of the block.
  void AssumeState(BlockState state) { state_ = state; }
  void AppendFrom(u32 offset) { append_offset_ = offset; }

  bool IsBlank() const { return IsBlankFrom(0); }
  bool IsIntact(const RecordHeader& record) const;
  void ReadData(const RecordHeader& record, std::span<u8> data) const;

  // All of these fail when the flash does. After a failed change to its log a block counts as full.
  [[nodiscard]] bool Erase();
  [[nodiscard]] bool Activate();  // Erases it and makes it active, without a copy.
  [[nodiscard]] bool SetState(BlockState state);
  [[nodiscard]] bool Append(u16 id, std::span<const u8> data);
  [[nodiscard]] bool Discard(u32 record_offset);

 private:
  bool IsBlankFrom(u32 offset) const;
  bool Read(u32 offset, std::span<u8> bytes) const;
  bool Program(u32 offset, std::span<const u8> bytes) const;
  template <typename Byte>
  bool Mark(u32 offset, Byte value) const;

  int file_ = 0;
  u32 base_ = 0;
  u32 size_ = 0;
  BlockState state_ = BlockState::UNKNOWN;
  u32 append_offset_ = 0;
};

}  // namespace zmx
