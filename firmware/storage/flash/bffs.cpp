/*
 * Reads, programs and erases the boot flash through windows, each with a start, a size and a
 * position. Slots hold windows that stay open, while the calls without a slot build a temporary
 * one over the whole flash. Both kinds go through for_each_chunk, which cuts the request at the
 * window's end, holds the flash mutex and splits the range at block and page borders. The slot
 * calls then move the position by the bytes covered, except erasing.
 */
#include "storage/flash/bffs.h"

#include <algorithm>
#include <array>

#include "arch/bus.h"
#include "base/assert.h"
#include "base/bytes.h"
#include "kernel/mutex.h"
#include "storage/flash/image_file.h"

namespace zmx {
namespace {

constexpr u32 WORD_SIZE = 4;

// A window of the flash, and a position in it.
struct File {
  bool open = false;
  u32 start = 0;
  u32 size = 0;
  u32 position = 0;
};

std::array<File, MAX_BF_FILE> files;
kthread_mutex flash_mutex;

File* open_file(int slot) {
  return slot >= 0 && slot < MAX_BF_FILE && files[slot].open ? &files[slot] : nullptr;
}
File whole_flash_at(u32 offset) { return {.open = true, .size = flash_size(), .position = offset}; }

// Calls `step(flash offset, bytes done, length)` for each piece of the range that lies in one block and one
// page, until it fails or the file ends. Returns the bytes covered.
template <typename Step>
u32 for_each_chunk(const File& file, u32 length, Step step) {
  // The test comes before the subtraction because the position may lie past the end, where the
  // unsigned difference would wrap. With size 100 and position 90, a request for 20 becomes 10.
  length = file.position < file.size ? std::min(length, file.size - file.position) : 0;
  const MutexLock hold(flash_mutex);
  u32 done = 0;
  while (done < length) {
    const u32 offset = file.start + file.position + done;
    // With blocks of 0x10000, 0x40 bytes from offset 0xFFF0 go as 0x10 bytes up to the border and
    // then 0x30 in the next block.
    const u32 chunk = std::min({length - done, flash_block_start(offset) + flash_block_size(offset) - offset,
                                flash_page_start(offset) + flash_page_size(offset) - offset});
    // A piece that fails is not counted at all, even if part of it was done.
    if (!step(offset, done, chunk)) break;
    done += chunk;
  }
  return done;
}

// Calls `take(index, bytes)` for the range, a word at a time where it can, until that returns false.
template <typename Take>
bool read_mapped(u32 offset, u32 length, Take take) {
  const u32 address = flash_map(offset, length);
  const ScopeGuard unmap([&] { flash_unmap(address, length); });
  std::array<u8, WORD_SIZE> bytes;
  for (u32 done = 0; done < length;) {
    // Only aligned words are read whole. Nine bytes from address 0x1001 are taken as three single
    // bytes, one word at 0x1004 and two single bytes.
    const bool whole_word = (address + done) % WORD_SIZE == 0 && length - done >= WORD_SIZE;
    if (whole_word) {
      store_be32(bytes.data(), bus::read32(address + done));
    } else {
      bytes[0] = bus::read8(address + done);
    }
    const u32 count = whole_word ? WORD_SIZE : 1;
    if (!take(done, std::span(bytes).first(count))) return false;
    done += count;
  }
  return true;
}

u32 read(const File& file, void* buffer, u32 length) {
  return for_each_chunk(file, length, [&](u32 offset, u32 done, u32 chunk) {
    return read_mapped(offset, chunk, [&](u32 index, std::span<const u8> bytes) {
      // `done` is where the piece starts in the request and `index` counts within the piece, so
      // their sum is the place in the caller's buffer.
      for (const u8 byte : bytes) static_cast<u8*>(buffer)[done + index++] = byte;
      return true;
    });
  });
}

bool reads_erased(u32 offset, u32 length) {
  return read_mapped(offset, length, [](u32 /*index*/, std::span<const u8> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](u8 byte) { return byte == FLASH_ERASED; });
  });
}

enum class Erase { NO, YES };

// Without data it only erases. A block is unlocked for no longer than the change takes.
u32 change(const File& file, Erase erase, const void* data, u32 length) {
  return for_each_chunk(file, length, [&](u32 offset, u32 done, u32 chunk) {
    const u32 block = flash_block_start(offset);
    flash_unlock_block(block);
    // Runs on every way out of the step, so a failed erase or program also leaves the block
    // locked.
    const ScopeGuard lock([&] { flash_lock_block(block); });
    // A block is erased only when the piece begins at its first byte, and then as a whole. With
    // blocks of 0x20000, changing 0x1F000 to 0x21000 leaves the first block unerased but clears
    // the second entirely, also beyond 0x21000.
    if (erase == Erase::YES && offset == block && !flash_erase_block(block)) return false;
    return data == nullptr || flash_program(offset, {static_cast<const u8*>(data) + done, chunk});
  });
}

int advance(File& file, u32 count) {
  file.position += count;
  return static_cast<int>(count);
}

}  // namespace

void bf_init() { files = {}; }

int bf_open(const char* name) {
  File file = whole_flash_at(0);
  if (*name != '\0') {
    file.start = image_find(name, &file.size);
    // An offset of 0 means not found. The search runs before a slot is taken, so a failed open
    // uses none up.
    if (file.start == 0) return -1;
  }

  const MutexLock hold(flash_mutex);
  // Slots are handed out from the highest down. When all are open the loop ends at -1, which is
  // also the result to return.
  int slot = MAX_BF_FILE - 1;
  while (slot >= 0 && files[slot].open) --slot;
  if (slot >= 0) files[slot] = file;
  return slot;
}

int bf_close(int slot) {
  const MutexLock hold(flash_mutex);
  File* file = open_file(slot);
  if (file == nullptr) return -1;
  *file = {};
  return 0;
}

int bf_size(int d) {
  // The result of a failed bf_open may be passed in and gives -1, but any other number out of
  // range asserts, unlike in the other slot calls.
  if (d == -1) return -1;
  ZMX_ASSERT(d >= 0 && d < MAX_BF_FILE);
  return files[d].open ? static_cast<int>(files[d].size) : -1;
}

int bf_tell(int slot) {
  const File* file = open_file(slot);
  return file ? static_cast<int>(file->position) : -1;
}

void bf_seek(int slot, u32 position) {
  if (File* file = open_file(slot)) file->position = position;
}

int bf_read(int slot, void* buffer, u32 length) {
  File* file = open_file(slot);
  return file ? advance(*file, read(*file, buffer, length)) : -1;
}

int bf_write(int slot, const void* data, u32 length) {
  File* file = open_file(slot);
  return file ? advance(*file, change(*file, Erase::NO, data, length)) : -1;
}

// Since the position stays, a caller can erase a range and then write it without seeking back.
int bf_erase(int slot, u32 length) {
  const File* file = open_file(slot);
  return file ? static_cast<int>(change(*file, Erase::YES, nullptr, length)) : -1;
}

int bf_check_erased(int slot, u32 length) {
  File* file = open_file(slot);
  if (file == nullptr) return -1;
  bool erased = true;
  // The piece that is not erased returns false and so is not added, which leaves the position at
  // its start. An empty range, as at the end of the file, counts as erased.
  file->position += for_each_chunk(*file, length, [&](u32 offset, u32 /*done*/, u32 chunk) {
    erased = reads_erased(offset, chunk);
    return erased;
  });
  return erased ? 1 : 0;
}

// Consecutive calls can fill a block piece by piece: the one that writes its first byte erases it,
// and the later ones only program. Starting in the middle of a block needs that part to be erased
// already.
u32 bf_flash_write(const void* data, u32 length, u32 flash_offset) {
  return change(whole_flash_at(flash_offset), Erase::YES, data, length);
}

u32 bf_flash_read(void* buffer, u32 length, u32 flash_offset) {
  return read(whole_flash_at(flash_offset), buffer, length);
}

}  // namespace zmx
