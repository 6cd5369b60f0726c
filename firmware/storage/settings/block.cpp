/*
 * Keeps the log of one block through the boot-flash file, turning offsets within the block into
 * file positions. Changes are made as small programs in a fixed order, with the status byte
 * written before and after what it describes; Scan reads those bytes back to decide what to
 * return, what to skip and where the log ends. The state and the append offset are remembered in
 * memory, and a failed append or discard moves the latter to the block's end, so that HasRoomFor
 * turns further records away.
 */
#include "storage/settings/block.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "storage/flash/bffs.h"

namespace zmx {
namespace {

constexpr u32 STATE_OFFSET = 0;
// Only the low three bits tell states apart: a stored 0x01 reads as 0xF9, ACTIVE. UNKNOWN can
// therefore never come from the flash.
constexpr u8 STATE_IGNORED_BITS = 0xF8;

// Tells whoever reads a dump that no rotation filled this block.
constexpr u32 ORIGIN_OFFSET = 1;
constexpr u8 ACTIVATED_DIRECTLY = 0x01;

constexpr u8 sum_of(std::span<const u8> bytes, u8 sum) {
  for (const u8 byte : bytes) sum = static_cast<u8>(sum + byte);
  return sum;
}

// The sum wraps at 256. Id 0x0102 with size 3 starts it at 0x06, and the data 10 20 30 (hex)
// brings it to 0x66.
constexpr u8 header_sum(u16 id, u16 size) { return static_cast<u8>((id >> 8) + id + (size >> 8) + size); }

}  // namespace

std::optional<RecordHeader> SettingsBlock::Scan::Next() {
  while (!damaged_ && offset_ + NV_RECORD_HEADER_SIZE < block_.size_) {
    std::array<u8, NV_RECORD_HEADER_SIZE> bytes{};
    block_.Read(offset_, bytes);
    BigEndianReader in(bytes);
    // The braces matter: they make the reads run from left to right, in the order of the fields in
    // the flash.
    const RecordHeader record{offset_, RecordStatus{in.U8()}, in.U8(), in.U16(), in.U16()};

    switch (record.status) {
      case RecordStatus::FREE:
        damaged_ = !block_.IsBlankFrom(offset_);
        return std::nullopt;
      // The size may be only partly written here, so it is not used. No data can follow yet, and
      // the next record starts right after the header.
      case RecordStatus::WRITING_HEADER:
        offset_ += NV_RECORD_HEADER_SIZE;
        break;
      case RecordStatus::WRITING_DATA:
      case RecordStatus::VALID:
      case RecordStatus::DISCARDED:
        offset_ += NV_RECORD_HEADER_SIZE + record.size;
        // The offset has already moved past the record, so this also catches a size that runs
        // beyond the block. Unfinished data is skipped by its size, since its header was complete.
        damaged_ = record.id == 0 || record.size == 0 || offset_ > block_.size_;
        if (!damaged_ && record.status != RecordStatus::WRITING_DATA) return record;
        break;
      default:
        damaged_ = true;
    }
  }
  return std::nullopt;
}

void SettingsBlock::Open(int file, u32 base, u32 size) {
  file_ = file;
  base_ = base;
  size_ = size;
  // The block counts as full until AppendFrom or an erase says where its log ends.
  append_offset_ = size;
  u8 state = 0;
  Read(STATE_OFFSET, {&state, 1});
  state_ = BlockState{static_cast<u8>(state | STATE_IGNORED_BITS)};
}

bool SettingsBlock::IsIntact(const RecordHeader& record) const {
  std::array<u8, 256> buffer;
  // The status is left out of the sum because it changes during the record's life.
  u8 sum = header_sum(record.id, record.size);
  for (u32 done = 0; done < record.size; done += buffer.size()) {
    const auto piece = std::span(buffer).first(std::min<size_t>(record.size - done, buffer.size()));
    if (!Read(record.offset + NV_RECORD_HEADER_SIZE + done, piece)) return false;
    sum = sum_of(piece, sum);
  }
  return sum == record.checksum;
}

void SettingsBlock::ReadData(const RecordHeader& record, std::span<u8> data) const {
  Read(record.offset + NV_RECORD_HEADER_SIZE, data);
}

bool SettingsBlock::Erase() {
  bf_seek(file_, base_);
  const bool erased = bf_erase(file_, size_) == static_cast<int>(size_);
  state_ = erased ? BlockState::ERASED : BlockState::OBSOLETE;
  append_offset_ = erased ? NV_BLOCK_HEADER_SIZE : size_;
  return erased;
}

bool SettingsBlock::Activate() {
  // The active mark comes last, so a power cut before it cannot leave a block that reads active
  // but is not ready.
  return Erase() && Mark(ORIGIN_OFFSET, ACTIVATED_DIRECTLY) && SetState(BlockState::ACTIVE);
}

bool SettingsBlock::SetState(BlockState state) {
  if (!Mark(STATE_OFFSET, state)) return false;
  state_ = state;
  return true;
}

bool SettingsBlock::Append(u16 id, std::span<const u8> data) {
  const u32 record = append_offset_;
  const auto size = static_cast<u16>(data.size());
  std::array<u8, NV_RECORD_HEADER_SIZE - 1> fields;  // All but the status.
  BigEndianWriter(fields).U8(sum_of(data, header_sum(id, size))).U16(id).U16(size);

  // A cut during the fields leaves WRITING_HEADER, and a scan skips 6 bytes; a cut during the data
  // leaves WRITING_DATA, and it skips the data too. With 3 bytes of data at offset 4, the header
  // takes 4 to 9, the data 10 to 12, and the next record starts at 13.
  const bool written = Mark(record, RecordStatus::WRITING_HEADER) && Program(record + 1, fields) &&
                       Mark(record, RecordStatus::WRITING_DATA) &&
                       Program(record + NV_RECORD_HEADER_SIZE, data) && Mark(record, RecordStatus::VALID);
  append_offset_ = written ? record + NV_RECORD_HEADER_SIZE + size : size_;
  return written;
}

bool SettingsBlock::Discard(u32 record_offset) {
  const bool marked = Mark(record_offset, RecordStatus::DISCARDED);
  if (!marked) append_offset_ = size_;
  return marked;
}

bool SettingsBlock::IsBlankFrom(u32 offset) const {
  bf_seek(file_, base_ + offset);
  return bf_check_erased(file_, size_ - offset) == 1;
}

bool SettingsBlock::Read(u32 offset, std::span<u8> bytes) const {
  // Both blocks share one file and its position, so every access seeks first.
  bf_seek(file_, base_ + offset);
  return bf_read(file_, bytes.data(), static_cast<u32>(bytes.size())) == static_cast<int>(bytes.size());
}

bool SettingsBlock::Program(u32 offset, std::span<const u8> bytes) const {
  bf_seek(file_, base_ + offset);
  return bf_write(file_, bytes.data(), static_cast<u32>(bytes.size())) == static_cast<int>(bytes.size());
}

template <typename Byte>
bool SettingsBlock::Mark(u32 offset, Byte value) const {
  // Programming can only clear bits, so the value must not need a 1 where the flash already holds
  // a 0.
  const auto byte = static_cast<u8>(value);
  return Program(offset, {&byte, 1});
}

}  // namespace zmx
