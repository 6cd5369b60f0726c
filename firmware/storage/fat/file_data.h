// The bytes of an open file or directory. They move in blocks, through a buffer of one: a block is a cluster,
// or a sector in the fixed root directory of FAT12 and FAT16. Under the file-system mutex.
#pragma once

#include "storage/fat/chain.h"

namespace zmx {

struct FatFile {
  enum class Kind : u8 { READER, WRITER, DIRECTORY, ROOT_REGION };

  // Starts over, and forgets whatever the buffer held.
  void Begin(Kind new_kind, u32 first_cluster, u32 new_size);

  Kind kind = Kind::READER;
  FatChain chain;
  u32 size = 0;    // For a directory, the most that it may hold.
  FatPlace place;  // Of a file's entry.

  std::optional<u32> buffered;  // The index of the block in the buffer.
  u32 changed_begin = 0;        // The bytes of the buffer that the medium does not have yet.
  u32 changed_end = 0;
  std::array<u8, FAT_MAX_CLUSTER_SIZE> buffer;
};

// Makes the buffer hold the block with that byte of the file, and says where in the buffer the byte is.
[[nodiscard]] FatStatus data_load(FatVolume& volume, FatFile& file, u32 position, Extend extend, u32& offset);

// Changes bytes of the loaded block.
void data_change(FatFile& file, u32 offset, std::span<const u8> bytes);

// Writes the changes back. If that fails they are kept for the next try.
[[nodiscard]] FatStatus data_flush(FatVolume& volume, FatFile& file);

// Both return the bytes moved before the end or the first failure.
u32 fat_read(FatVolume& volume, FatFile& file, u32 position, std::span<u8> buffer);
u32 fat_write(FatVolume& volume, FatFile& file, u32 position, std::span<const u8> data);

}  // namespace zmx
