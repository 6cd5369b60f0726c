/*
 * Packs the records one after another in the memory it is given and hands out new room at the end.
 * An entry is on the in-use list while it has an id, and on the dirty list as well while a write
 * is pending. Freeing or shrinking a record leaves a gap, which is closed only when an allocation
 * finds no room at the end. That moves data, so a span from DataOf must not be kept across a call
 * to Allocate.
 */
#include "storage/settings/cache.h"

#include "base/c_string.h"
#include "kernel/print.h"
#include "kernel/time_base.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

constexpr u32 BYTES_PER_LINE = 16;

u32 address_of(const void* object) { return static_cast<u32>(reinterpret_cast<uintptr_t>(object)); }

}  // namespace

// A change at 1000 with a delay of 500 and a limit of 2000 is due at 1500. If it keeps being
// stored until 2800, the delay alone would give 3300, but the limit holds it at 3000.
u32 nv_t::due_ms() const {
  return is_past(latest_deadline_ms, delay_deadline_ms) ? latest_deadline_ms : delay_deadline_ms;
}

void SettingsCache::Init(std::span<u8> memory) {
  memory_ = memory;
  end_ = NV_BLOCK_HEADER_SIZE;
}

nv_t* SettingsCache::Find(u16 id) {
  for (nv_t& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

nv_t* SettingsCache::Allocate(u16 id, u16 size) {
  nv_t* entry = Find(id);
  // The same or a smaller size stays in place; size 0 keeps the entry as a pending erase. An
  // unknown id with size 0 gets no entry, as there is nothing to erase.
  if (entry != nullptr && size <= entry->size) {
    entry->size = size;
    return entry;
  }
  if (entry == nullptr && size > 0) entry = Find(0);
  if (entry == nullptr) return nullptr;

  if (!HasRoomFor(size)) Compact();
  // The old copy of a growing record still holds its room here, so a failure leaves that record as
  // it was.
  if (!HasRoomFor(size)) return nullptr;

  // The list must stay in offset order, and the new place is the highest, so a record that grew
  // moves to the tail. Its old data is not copied; the caller fills the new room.
  if (in_use_.Contains(entry)) in_use_.Remove(entry);
  in_use_.AddTail(entry);
  entry->id = id;
  entry->size = size;
  entry->offset = end_ + NV_RECORD_HEADER_SIZE;
  end_ = entry->offset + size;
  return entry;
}

void SettingsCache::Free(nv_t& entry) {
  MarkClean(entry);
  in_use_.Remove(&entry);
  entry = {};
}

void SettingsCache::MarkDirty(nv_t& entry, u32 now_ms, u32 delay_ms, u32 latest_ms) {
  // Storing again postpones the write, but never past the deadline that the first change set.
  if (!dirty_.Contains(&entry)) entry.latest_deadline_ms = now_ms + latest_ms;
  entry.delay_deadline_ms = now_ms + delay_ms;
  // The entry leaves the list before its new place is sought, but only after the check above,
  // which needs to know whether it was already dirty.
  MarkClean(entry);

  nv_t* later = dirty_.GetHead();
  while (later != nullptr && !is_past(entry.due_ms(), later->due_ms())) later = dirty_.GetNext(later);
  if (!dirty_.InsertBefore(later, &entry)) dirty_.AddTail(&entry);
}

void SettingsCache::MarkClean(nv_t& entry) {
  if (dirty_.Contains(&entry)) dirty_.Remove(&entry);
}

void SettingsCache::Compact() {
  CheckOrder();
  end_ = NV_BLOCK_HEADER_SIZE;
  // Going by rising offset, each record moves only downwards, over a gap or data already moved.
  // With 8 bytes at 10 and the next record at 44, that one moves to 18 + 6 = 24. The ranges may
  // overlap, hence memmove.
  for (nv_t& entry : in_use_) {
    const u32 offset = end_ + NV_RECORD_HEADER_SIZE;
    ZMX_ASSERT(offset <= entry.offset);
    if (offset != entry.offset) memmove(memory_.data() + offset, memory_.data() + entry.offset, entry.size);
    entry.offset = offset;
    end_ = offset + entry.size;
  }
}

void SettingsCache::CheckOrder() const {
  u32 previous = 0;
  for (const nv_t& entry : in_use_) {
    // Even records of size 0 differ in offset, because each has room for a header before it.
    ZMX_ASSERT(entry.offset > previous);
    ZMX_ASSERT(entry.offset + entry.size <= memory_.size());
    previous = entry.offset;
  }
}

void SettingsCache::PrintSummary() const {
  printf("&cache[]: 0x%08x, cache_offset: 0x%x cache_size: 0x%x\n", address_of(memory_.data()), end_,
         static_cast<u32>(memory_.size()));
}

void SettingsCache::PrintEntries(u32 block_size) const {
  printf("&list_head: 0x%08x &list_tail: 0x%08x\n", address_of(in_use_.GetHead()),
         address_of(in_use_.GetTail()));
  puts(" #    addr    id   sz   offset  flsh_off act_prv  act_next dirt_prv dirt_nxt");
  puts("--- -------- ---- ---- -------- -------- -------- -------- -------- --------");
  int position = 0;
  for (const nv_t& entry : in_use_) {
    printf("%03d %08x %04x %04x %08x %08x %08x %08x %08x %08x\n", position++, address_of(&entry), entry.id,
           entry.size, entry.offset, entry.flash_offset.value_or(block_size),
           address_of(in_use_.GetPrev(&entry)), address_of(in_use_.GetNext(&entry)),
           address_of(dirty_.GetPrev(&entry)), address_of(dirty_.GetNext(&entry)));
  }
}

void SettingsCache::PrintData() const {
  for (const nv_t& entry : in_use_) {
    const bool secret = entry.id == PRESET_SNMP_COMMUNITIES;  // They are the agent's passwords.
    for (u32 line = 0; line < entry.size; line += BYTES_PER_LINE) {
      printf("%06x:", entry.offset + line);
      for (u32 i = line; i < entry.size && i < line + BYTES_PER_LINE; ++i) {
        // Masking each byte hides the text but still shows its length and place.
        if (secret) {
          printf(" **");
        } else {
          printf(" %02x", DataOf(entry)[i]);
        }
      }
      putchar('\n');
    }
  }
}

}  // namespace zmx
