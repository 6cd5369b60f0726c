#include "storage/settings/journal.h"

#include <utility>

#include "kernel/print.h"
#include "storage/flash/bffs.h"

namespace zmx {
namespace {

using enum BlockState;

// Orders two blocks that both read active, which an erase that was cut short can bring about: first by
// whether the log is flawless, then by the number of intact records.
std::pair<bool, u32> health_of(const SettingsBlock& block) {
  u32 intact = 0;
  bool flawless = true;
  SettingsBlock::Scan scan(block);
  while (const auto record = scan.Next()) {
    if (block.IsIntact(*record)) {
      ++intact;
    } else {
      flawless = false;
    }
  }
  return {flawless && !scan.damaged() && intact > 0, intact};
}

}  // namespace

void SettingsJournal::Load(u32 area_start, u32 block_size) {
  const int file = bf_open(BF_WHOLE_FLASH);  // For the life of the system.
  block_size_ = block_size;
  blocks_[0].Open(file, area_start, block_size);
  blocks_[1].Open(file, area_start + block_size, block_size);
  active_ = ChooseActiveBlock();

  // The old block is retired only once the copy is complete, so such a copy lacks nothing but its last mark.
  const bool complete_copy = active().state() == RECEIVING && next().state() == OBSOLETE;
  if (active().state() == ACTIVE || complete_copy) {
    LoadRecords();
    HandOver();  // If it fails, the first write tries again.
  } else {
    if (active().state() != ERASED) active().AssumeState(OBSOLETE);
    active().AppendFrom(NV_BLOCK_HEADER_SIZE);
  }
  ClassifyNextBlock();
}

int SettingsJournal::ChooseActiveBlock() const {
  const BlockState first = blocks_[0].state();
  const BlockState second = blocks_[1].state();
  if (first == ACTIVE && second == ACTIVE) return health_of(blocks_[1]) > health_of(blocks_[0]) ? 1 : 0;
  if (first == ACTIVE || second == ACTIVE) return second == ACTIVE ? 1 : 0;
  if (first == OBSOLETE && second == RECEIVING) return 1;
  return first != ERASED && second == ERASED ? 1 : 0;
}

void SettingsJournal::ClassifyNextBlock() {
  const BlockState state = next().state();
  const bool in_service = active().state() == ACTIVE;
  if (state == ERASED && (!in_service || next().IsBlank())) {
    next().AppendFrom(NV_BLOCK_HEADER_SIZE);
  } else if (state != ACTIVE) {
    const bool known = state == ERASED || state == RECEIVING || state == OBSOLETE;
    next().AssumeState(known || !in_service ? OBSOLETE : UNKNOWN);
  }
}

void SettingsJournal::LoadRecords() {
  SettingsBlock::Scan scan(active());
  while (const auto record = scan.Next()) {
    // A damaged record hides the older copies too: its owner's default is safer than a superseded value.
    if (record->status == RecordStatus::DISCARDED || !active().IsIntact(*record)) {
      if (nv_t* older = cache_.Find(record->id)) cache_.Free(*older);
    } else if (nv_t* entry = cache_.Allocate(record->id, record->size)) {
      active().ReadData(*record, cache_.DataOf(*entry));
      entry->flash_offset = record->offset;
    }
  }
  active().AppendFrom(scan.append_offset());
}

bool SettingsJournal::WriteBack(nv_t& entry) {
  if (!MakeActiveBlockWritable()) return false;

  // This holds for an erase too: a block that failed may end in a newer record than the entry knows of.
  if (!active().HasRoomFor(entry.size)) return Rotate();

  if (entry.size == 0) {
    if (entry.flash_offset && !active().Discard(*entry.flash_offset)) return false;
    cache_.Free(entry);
    return true;
  }

  const u32 offset = active().append_offset();
  if (!active().Append(entry.id, cache_.DataOf(entry))) return false;
  entry.flash_offset = offset;
  cache_.MarkClean(entry);
  return true;
}

bool SettingsJournal::MakeActiveBlockWritable() {
  const bool holds_records = active().state() == ACTIVE || active().state() == RECEIVING;
  return holds_records ? HandOver() : active().Activate();
}

bool SettingsJournal::Rotate() {
  if (!CopyToNextBlock()) return false;

  // From here on the copy may be the only one that a restart would load, so it is never erased for a retry.
  active_ = 1 - active_;
  u32 offset = NV_BLOCK_HEADER_SIZE;
  for (nv_t& entry : cache_.entries()) {
    entry.flash_offset = std::nullopt;
    if (entry.size == 0) continue;
    entry.flash_offset = offset;
    offset += NV_RECORD_HEADER_SIZE + entry.size;
  }
  if (!HandOver()) return false;

  while (nv_t* entry = cache_.FirstDue()) {
    cache_.MarkClean(*entry);
    if (entry->size == 0) cache_.Free(*entry);
  }
  return true;
}

bool SettingsJournal::CopyToNextBlock() {
  // An erase that was cut short can leave the state byte erased and the rest not.
  const bool blank = next().state() == ERASED && next().IsBlank();
  if (!blank && !next().Erase()) return false;
  if (!next().SetState(RECEIVING)) return false;

  for (const nv_t& entry : cache_.entries()) {
    if (entry.size == 0) continue;
    ZMX_ASSERT(next().HasRoomFor(entry.size));
    if (!next().Append(entry.id, cache_.DataOf(entry))) return false;
  }
  return true;
}

// Makes whichever of a rotation's last two marks are still missing.
bool SettingsJournal::HandOver() {
  if (next().state() == ACTIVE && !next().SetState(OBSOLETE)) return false;
  return active().state() == ACTIVE || active().SetState(ACTIVE);
}

void SettingsJournal::PrintState() const {
  printf("active_block: %d next_block: %d state[0]: 0x%02x state[1]: 0x%02x\n", active_, 1 - active_,
         static_cast<u8>(blocks_[0].state()), static_cast<u8>(blocks_[1].state()));
  cache_.PrintSummary();
  printf("last_offset[0]: 0x%x last_offset[1]: 0x%x\n", blocks_[0].append_offset(),
         blocks_[1].append_offset());
  cache_.PrintEntries(block_size_);
}

}  // namespace zmx
