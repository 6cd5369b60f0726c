#include "storage/fat/directory_edit.h"

#include <algorithm>

#include "kernel/print.h"
#include "storage/fat/short_name.h"
#include "storage/fat/table.h"

namespace zmx {
namespace {

// The variants of one 8.3 name that a directory holds: 0 is the name itself, the others its numeric tails.
// Noting them all in one pass keeps a crowded directory from being read once for each.
class TakenTails {
 public:
  void Clear() { words_.fill(0); }
  void Add(u32 number) { words_[number / 32] |= 1u << number % 32; }
  bool Has(u32 number) const { return (words_[number / 32] >> number % 32 & 1) != 0; }

 private:
  std::array<u32, MAX_NUMERIC_TAIL / 32 + 1> words_{};
};

TakenTails taken_tails;  // Too large for the callers' stacks.

std::optional<ShortName> unused_short_name(FatVolume& volume, FatFile& directory,
                                           const ShortNameBasis& basis) {
  taken_tails.Clear();
  DirectoryScan scan(volume, directory);
  while (scan.Next()) {
    const ShortName name = scan.entry().Name();
    const u32 tail = numeric_tail_of(name);
    if (name == basis.name) taken_tails.Add(0);
    if (tail != 0 && tail <= MAX_NUMERIC_TAIL && name == with_numeric_tail(basis.name, tail))
      taken_tails.Add(tail);
  }
  if (scan.failed()) return std::nullopt;
  if (!basis.lossy && !taken_tails.Has(0)) return basis.name;
  for (u32 tail = 1; tail <= MAX_NUMERIC_TAIL; ++tail) {
    if (!taken_tails.Has(tail)) return with_numeric_tail(basis.name, tail);
  }
  return std::nullopt;
}

// Makes the slots up to `new_end` exist and read as the end of the directory, since what lies behind an end
// mark may be anything. The last slot of a directory needs no mark after it.
bool move_end_mark(FatVolume& volume, FatFile& directory, u32 old_end, u32 new_end) {
  const u32 capacity = directory.size / FAT_DIR_ENTRY_SIZE;
  if (new_end > capacity) return false;
  for (u32 slot = std::min(old_end, new_end); slot <= new_end && slot < capacity; ++slot) {
    FatEntry entry;
    if (slot_read(volume, directory, slot, entry, Extend::CLEARED) != FatStatus::OK) return false;
    if (!entry.IsEnd() && !slot_write(volume, directory, slot, FatEntry{})) return false;
  }
  return data_flush(volume, directory) == FatStatus::OK;
}

// The first of `count` slots in a row that may be written. Long-name parts with no 8.3 entry count as free.
std::optional<u32> claim_slots(FatVolume& volume, FatFile& directory, u32 count) {
  u32 first = 0;
  for (u32 slot = 0;; ++slot) {
    FatEntry entry;
    const FatStatus status = slot_read(volume, directory, slot, entry);
    if (status != FatStatus::OK && status != FatStatus::END) return std::nullopt;
    if (status == FatStatus::END || entry.IsEnd()) {
      const bool moved = move_end_mark(volume, directory, slot, first + count);
      return fat_cache_flush(volume) && moved ? std::optional(first) : std::nullopt;
    }
    if (entry.IsDeleted()) {
      if (slot + 1 >= first + count) return first;
    } else if (!entry.IsLongNamePart()) {
      first = slot + 1;
    }
  }
}

}  // namespace

bool fat_name_is_valid(std::string_view name) { return name.size() <= FAT_MAX_NAME && make_short_name(name); }

std::optional<FoundEntry> fat_add_entry(FatVolume& volume, FatFile& directory, std::string_view name,
                                        FatAttribute attributes, u32 first_cluster) {
  if (!fat_name_is_valid(name)) return std::nullopt;
  const std::optional<ShortName> short_name = unused_short_name(volume, directory, *make_short_name(name));
  if (!short_name) return std::nullopt;

  const u32 parts = long_name_part_count(name);
  const std::optional<u32> first = claim_slots(volume, directory, parts + 1);
  if (!first) {
    printf("%s:%d\n", __FILE__, __LINE__);
    return std::nullopt;
  }
  const u8 checksum = short_name_checksum(*short_name);
  for (u32 i = 0; i < parts; ++i) {
    if (!slot_write(volume, directory, *first + i, make_long_name_part(name, parts - i, checksum)))
      return std::nullopt;
  }
  const FoundEntry added{.slot = *first + parts,
                         .entry = FatEntry::Make(*short_name, attributes, first_cluster)};
  if (slot_commit(volume, directory, added.slot, added.entry) != FatStatus::OK) return std::nullopt;
  return added;
}

bool fat_delete_entry(FatVolume& volume, FatFile& directory, const FoundEntry& found) {
  // The 8.3 entry goes first, or a power cut could leave the file under another name.
  FatEntry entry = found.entry;
  entry.bytes[0] = FatEntry::DELETED_MARK;
  if (slot_commit(volume, directory, found.slot, entry) != FatStatus::OK) return false;

  for (u32 slot = found.slot; slot-- > 0;) {
    if (slot_read(volume, directory, slot, entry) != FatStatus::OK) return false;
    if (entry.IsDeleted() || !entry.IsLongNamePart()) break;
    entry.bytes[0] = FatEntry::DELETED_MARK;
    if (!slot_write(volume, directory, slot, entry)) return false;
  }
  return data_flush(volume, directory) == FatStatus::OK;
}

}  // namespace zmx
