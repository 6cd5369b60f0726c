/*
 * Moves the bytes of an open file between the caller and the medium. fat_read and fat_write cut a
 * transfer at block boundaries: a piece that fills a block goes straight to or from the medium, a
 * smaller one goes through the handle's buffer, which data_load fills. Changes gather there as one
 * byte range, and data_flush writes it out before another block is loaded or a whole block is
 * moved. The last changes stay in memory until someone calls data_flush.
 */
#include "storage/fat/file_data.h"

#include <algorithm>

#include "base/c_string.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// transfer_end() cuts a write here, so the size and the position behind the last byte stay inside
// a u32.
constexpr u32 MAX_FILE_SIZE = 0xFFFFFFFE;

u32 block_sectors(const FatVolume& volume, const FatFile& file) {
  return file.kind == FatFile::Kind::ROOT_REGION ? 1 : volume.layout.sectors_per_cluster;
}
u32 block_size(const FatVolume& volume, const FatFile& file) {
  return block_sectors(volume, file) * volume.layout.BytsPerSec;
}

// Finds the first sector of a block.
FatStatus locate(FatVolume& volume, FatFile& file, u32 index, Extend extend, u32& sector) {
  // The root region has no chain in the FAT. Its sectors lie in a row, and the index must already
  // be inside it.
  if (file.kind == FatFile::Kind::ROOT_REGION) {
    sector = volume.layout.first_root_sector + index;
    return FatStatus::OK;
  }
  const FatStatus status = file_cluster(volume, file.chain, index, extend);
  // For a directory, END is how a scan learns that the chain is over, so it is passed on without a
  // message.
  if (status == FatStatus::OK)
    sector = volume.layout.SectorOf(file.chain.cursor_cluster);
  else if (status != FatStatus::END || file.kind != FatFile::Kind::DIRECTORY)
    printf("%s: file_cluster() failed\n", "data_load");
  return status;
}

// Whole blocks go past the buffer, between the medium and the caller.
bool read_block(FatVolume& volume, FatFile& file, u32 position, std::span<u8> block) {
  u32 sector = 0;
  // The buffer may hold newer bytes of this very block, so they must reach the medium before it is
  // read.
  return data_flush(volume, file) == FatStatus::OK &&
         locate(volume, file, position / block_size(volume, file), Extend::NO, sector) == FatStatus::OK &&
         sector_read(volume, sector, block.data(), block_sectors(volume, file));
}

bool write_block(FatVolume& volume, FatFile& file, u32 position, std::span<const u8> block) {
  if (data_flush(volume, file) != FatStatus::OK) return false;
  // The buffer may hold the block that is about to be overwritten. If it kept its index, a later
  // data_load() would hand out the old bytes.
  file.buffered.reset();
  u32 sector = 0;
  return locate(volume, file, position / block_size(volume, file), Extend::YES, sector) == FatStatus::OK &&
         sector_write(volume, sector, block.data(), block_sectors(volume, file));
}

bool read_piece(FatVolume& volume, FatFile& file, u32 position, std::span<u8> piece) {
  // A piece of full size starts on a block boundary, because piece_size() never lets one cross
  // into the next block.
  if (piece.size() == block_size(volume, file)) return read_block(volume, file, position, piece);
  u32 offset = 0;
  if (data_load(volume, file, position, Extend::NO, offset) != FatStatus::OK) return false;
  memcpy(piece.data(), &file.buffer[offset], piece.size());
  return true;
}

bool write_piece(FatVolume& volume, FatFile& file, u32 position, std::span<const u8> piece) {
  if (piece.size() == block_size(volume, file)) return write_block(volume, file, position, piece);
  u32 offset = 0;
  if (data_load(volume, file, position, Extend::YES, offset) != FatStatus::OK) return false;
  data_change(file, offset, piece);
  return true;
}

// How many of the bytes from `position` to `end` lie in the same block.
u32 piece_size(const FatVolume& volume, const FatFile& file, u32 position, u32 end) {
  const u32 size = block_size(volume, file);
  // With blocks of 4096, a transfer from 5000 to 10000 gives 4096 - 904 = 3192 bytes up to 8192,
  // then the other 1808.
  return std::min(end - position, size - position % size);
}

// Where a transfer of that length ends, if it may not pass `limit`.
u32 transfer_end(u32 position, size_t length, u32 limit) {
  // The sum is taken in 64 bits so that it cannot wrap. A position beyond the limit gives an end
  // before it, and the callers' loops then move nothing.
  return static_cast<u32>(std::min<u64>(u64{position} + length, limit));
}

}  // namespace

void FatFile::Begin(Kind new_kind, u32 first_cluster, u32 new_size) {
  kind = new_kind;
  chain = {.first_cluster = first_cluster};
  size = new_size;
  buffered.reset();
  changed_begin = changed_end = 0;
}

FatStatus data_load(FatVolume& volume, FatFile& file, u32 position, Extend extend, u32& offset) {
  const u32 size = block_size(volume, file);
  const u32 index = position / size;
  offset = position % size;
  if (file.buffered == index) return FatStatus::OK;

  u32 sector = 0;
  // If this fails, the buffer keeps its block and its changes.
  FatStatus status = data_flush(volume, file);
  if (status == FatStatus::OK) status = locate(volume, file, index, extend, sector);
  if (status != FatStatus::OK) return status;

  // A block past the end holds nothing of the file. Reading it would double the cost of appending.
  file.buffered.reset();
  if (position - offset >= file.size)
    memset(file.buffer.data(), 0, size);
  else if (!sector_read(volume, sector, file.buffer.data(), block_sectors(volume, file)))
    return FatStatus::IO_ERROR;
  // Set only once the load has worked. After a failed read the buffer claims no block.
  file.buffered = index;
  return FatStatus::OK;
}

void data_change(FatFile& file, u32 offset, std::span<const u8> bytes) {
  memcpy(&file.buffer[offset], bytes.data(), bytes.size());
  // An end of 0 means no changes. One range spans them all: 10 to 20 and then 100 to 110 become 10
  // to 110, and the bytes between are valid because the block was loaded whole.
  file.changed_begin = file.changed_end == 0 ? offset : std::min(file.changed_begin, offset);
  file.changed_end = std::max(file.changed_end, offset + static_cast<u32>(bytes.size()));
}

FatStatus data_flush(FatVolume& volume, FatFile& file) {
  if (file.changed_end == 0) return FatStatus::OK;
  u32 sector = 0;
  if (locate(volume, file, *file.buffered, Extend::NO, sector) != FatStatus::OK) return FatStatus::NO_CLUSTER;

  const u32 sector_size = volume.layout.BytsPerSec;
  // Only the sectors touched are written. With 512-byte sectors, changes from 500 to 1030 give
  // sectors 0 to 2.
  const u32 first = file.changed_begin / sector_size;
  const u32 last = (file.changed_end - 1) / sector_size;
  if (!sector_write(volume, sector + first, &file.buffer[first * sector_size], last - first + 1))
    return FatStatus::IO_ERROR;
  file.changed_begin = file.changed_end = 0;
  return FatStatus::OK;
}

u32 fat_read(FatVolume& volume, FatFile& file, u32 position, std::span<u8> buffer) {
  const u32 end = transfer_end(position, buffer.size(), file.size);
  u32 at = position;
  while (at < end) {
    const u32 count = piece_size(volume, file, at, end);
    if (!read_piece(volume, file, at, buffer.subspan(at - position, count))) break;
    at += count;
  }
  return at - position;
}

u32 fat_write(FatVolume& volume, FatFile& file, u32 position, std::span<const u8> data) {
  const u32 end = transfer_end(position, data.size(), MAX_FILE_SIZE);
  u32 at = position;
  while (at < end) {
    const u32 count = piece_size(volume, file, at, end);
    if (!write_piece(volume, file, at, data.subspan(at - position, count))) break;
    at += count;
    // Must keep up with each piece: data_load() zeroes a block that begins at or past the size
    // instead of reading it, even if bytes were already written there.
    file.size = std::max(file.size, at);
  }
  return at - position;
}

}  // namespace zmx
