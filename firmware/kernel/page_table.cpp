/*
 * Fills the hashed table that the processor searches when its translation buffer misses.
 * `page_table_init` must run before the rest, and after physical memory is set up. An opened
 * segment gets an id, and id and page index together select two groups of eight entries.
 * `pte_insert` uses the first free entry in them or evicts one from the second group; `pte_lookup`
 * searches the same groups in software.
 */
#include "kernel/page_table.h"

#include <algorithm>
#include <array>
#include <bit>

#include "arch/bus.h"
#include "base/c_string.h"
#include "kernel/critical_section.h"
#include "kernel/memory.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr u32 SEGMENT_COUNT = 16;
constexpr u32 SEGMENT_USER_KEY_NO_EXECUTE = 0x30000000;
constexpr u32 TRANSLATION_BUFFER_SETS = 32;
constexpr u32 SMALLEST_TABLE = 0x10000;

constexpr u32 ENTRY_SIZE = 8;
constexpr u32 ENTRIES_IN_GROUP = 8;
constexpr u32 GROUP_SIZE = ENTRY_SIZE * ENTRIES_IN_GROUP;
constexpr Register<u32> PTE_TAG{0};
constexpr Register<u32> PTE_PAGE{4};
constexpr u32 PTE_VALID = 0x80000000;
constexpr u32 PTE_SECONDARY = 0x40;

u32 table_base;
u32 hash_mask;
u32 last_segment_id;
std::array<u32, SEGMENT_COUNT> segment_ids;

// One of the two groups in which a page's entry may lie, and the tag that it has there.
struct Group {
  u32 address;
  u32 tag;

  RegisterBlock Entry(u32 index) const { return RegisterBlock(address + index * ENTRY_SIZE); }
};

std::array<Group, 2> groups_of(u32 segment_id, u32 effective_address) {
  const u32 page_index = effective_address % SEGMENT_SIZE / PAGE_BYTES;
  // With segment id 1, address 0x70004A10 has page index 4 and hash 5. In the smallest table, of
  // 1024 groups, its entry lies in group 5 with tag 0x80000080 or in group 1018 with tag
  // 0x800000C0. The tag keeps only the upper bits of the index, since the group implies the lower
  // ten.
  const u32 hash = segment_id ^ page_index;
  const u32 tag = PTE_VALID | segment_id << 7 | page_index >> 10;
  return {Group{table_base + (hash & hash_mask) * GROUP_SIZE, tag},
          Group{table_base + (~hash & hash_mask) * GROUP_SIZE, tag | PTE_SECONDARY}};
}

// The valid bit goes last, so that a reload never sees half an entry.
void write_entry(RegisterBlock entry, u32 tag, u32 page_and_attributes) {
  entry.Write(PTE_PAGE, page_and_attributes);
  entry.Write(PTE_TAG, tag);
}

void invalidate_all_translations() {
  for (u32 set = 0; set < TRANSLATION_BUFFER_SETS; ++set) cpu::invalidate_translation(set * PAGE_BYTES);
}

}  // namespace

// One 128th of memory, rounded up: 48 MB gives 384 KB and so a table of 512 KB, while 4 MB gets
// the minimum of 64 KB.
u32 page_table_size(u32 memory_size) { return std::bit_ceil(std::max(memory_size / 128, SMALLEST_TABLE)); }

void page_table_init(u32 memory_size) {
  invalidate_all_translations();
  for (u32 segment = 0; segment < SEGMENT_COUNT; ++segment) cpu::set_segment(segment, 0);

  const u32 size = page_table_size(memory_size);
  table_base = pmem_alloc_aligned(size, size);
  hash_mask = size / GROUP_SIZE - 1;
  // Allocated memory is not zeroed, and stray valid bits would be taken for translations, so this
  // comes before the processor is given the table.
  memset(bus::to_pointer(table_base), 0, size);
  // The table is aligned to its own size, which leaves the low bits free for the mask: 7 for 512
  // KB.
  cpu::set_page_table(table_base | (size - 1) >> 16);
}

u32 page_table_open_segment(u32 segment) {
  // Ids start at 1, so an opened segment differs from those left at 0.
  segment_ids[segment] = ++last_segment_id;
  cpu::set_segment(segment, segment_ids[segment] | SEGMENT_USER_KEY_NO_EXECUTE);
  return segment_ids[segment];
}

void pte_insert(u32 virtual_segment_id, u32 effective_address, u32 page_and_attributes) {
  const std::array<Group, 2> groups = groups_of(virtual_segment_id, effective_address);
  // Keeps two callers from choosing the same free entry.
  const CriticalSection critical;
  for (const Group& group : groups) {
    for (u32 index = 0; index < ENTRIES_IN_GROUP; ++index)
      if ((group.Entry(index).Read(PTE_TAG) & PTE_VALID) == 0)
        return write_entry(group.Entry(index), group.tag, page_and_attributes);
  }

  const Group& secondary = groups[1];
  // The time base serves as a cheap way to vary the victim.
  const RegisterBlock victim = secondary.Entry(tb_now() % ENTRIES_IN_GROUP);
  // The old entry is made invalid and flushed from the translation buffer before the new one is
  // written; otherwise the evicted page could still be reached through a stale translation.
  victim.Write(PTE_TAG, 0);
  invalidate_all_translations();
  write_entry(victim, secondary.tag, page_and_attributes);
}

std::optional<u32> pte_lookup(u32 effective_address) {
  for (const Group& group : groups_of(segment_ids[effective_address >> SEGMENT_SHIFT], effective_address)) {
    for (u32 index = 0; index < ENTRIES_IN_GROUP; ++index)
      if (group.Entry(index).Read(PTE_TAG) == group.tag)
        return group.Entry(index).Read(PTE_PAGE) / PAGE_BYTES * PAGE_BYTES;
  }
  return std::nullopt;
}

}  // namespace zmx
