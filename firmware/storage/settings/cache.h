// The newest copy of every settings record, in memory, and the order in which the changed ones are due.
// The data is laid out as a flash block would hold it, so whatever fits here fits in a block.
// Used under the store's mutex.
#pragma once

#include <array>
#include <span>

#include "base/intrusive_list.h"
#include "storage/settings/block.h"

namespace zmx {

inline constexpr size_t MAX_SETTINGS = 128;

struct InUse;
struct Dirty;

struct nv_t : TIntrusiveNode<InUse>, TIntrusiveNode<Dirty> {
  // The earlier of the two deadlines.
  u32 due_ms() const;

  u16 id = 0;                       // 0: the entry is free.
  u16 size = 0;                     // 0: an erase that is not yet written.
  u32 offset = 0;                   // Of the data, in the cache.
  std::optional<u32> flash_offset;  // Of the record, in the active block.
  u32 delay_deadline_ms = 0;
  u32 latest_deadline_ms = 0;
};

class SettingsCache {
 public:
  void Init(std::span<u8> memory);

  nv_t* Find(u16 id);
  std::span<u8> DataOf(const nv_t& entry) const { return memory_.subspan(entry.offset, entry.size); }
  std::span<nv_t> entries() { return entries_; }  // Free ones included.

  // The id's entry, with room for that much data. Null, and no record changed, when there is none.
  nv_t* Allocate(u16 id, u16 size);
  void Free(nv_t& entry);

  void MarkDirty(nv_t& entry, u32 now_ms, u32 delay_ms, u32 latest_ms);
  void MarkClean(nv_t& entry);
  nv_t* FirstDue() const { return dirty_.GetHead(); }

  // For the console. A record that is not in the flash shows the block size as its place there.
  void PrintSummary() const;
  void PrintEntries(u32 block_size) const;
  void PrintData() const;

 private:
  bool HasRoomFor(u16 size) const { return end_ + NV_RECORD_HEADER_SIZE + size <= memory_.size(); }
  void Compact();
  void CheckOrder() const;

  std::span<u8> memory_;
  u32 end_ = 0;  // Of the used part.
  std::array<nv_t, MAX_SETTINGS> entries_;
  TIntrusiveList<nv_t, InUse> in_use_;  // By offset.
  TIntrusiveList<nv_t, Dirty> dirty_;   // By due time.
};

}  // namespace zmx
