/*
 * Keeps free physical memory as a list of page ranges in order of address. `pmem_init` fills it by
 * freeing what lies between the image and the top, less one page for the range records.
 * `pmem_alloc` then takes the first fit from the low end, `pmem_alloc_page` single pages from the
 * high end, and `pmem_free` puts a range back and joins it to its neighbours.
 */
#include "kernel/memory.h"

#include <algorithm>
#include <new>

#include "base/intrusive_list.h"
#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "kernel/record_pool.h"

namespace zmx {
namespace {

struct FreeRange : TIntrusiveNode<> {
  u32 start = 0;
  u32 end = 0;  // Exclusive.
};

// Both change with interrupts off. The ranges are in order of address and never touch.
mman_pool range_pool;
TIntrusiveList<FreeRange> free_ranges;

// Refilling the pool shortens a range, so a record is taken before the list is searched.
FreeRange* new_range() { return new (mman_pool_alloc(&range_pool)) FreeRange; }

void drop_if_empty(FreeRange* range) {
  if (range->start != range->end) return;
  free_ranges.Remove(range);
  mman_pool_free(&range_pool, range);
}

// Takes [start, end) out of the range; what lies above it goes into `rest`.
void carve(FreeRange* range, u32 start, u32 end, FreeRange* rest) {
  // The rest must take the old end before the range is cut. Taking 0x12000 to 0x14000 from 0x10000
  // to 0x20000 leaves a piece on each side; an exact fit leaves two empty ranges, and both records
  // go back to the pool.
  rest->start = end;
  rest->end = range->end;
  range->end = start;
  free_ranges.InsertAfter(range, rest);
  drop_if_empty(range);
  drop_if_empty(rest);
}

void merge_with_next(FreeRange* range) {
  FreeRange* const next = free_ranges.GetNext(range);
  if (next == nullptr || next->start != range->end) return;
  range->end = next->end;
  next->start = next->end;
  drop_if_empty(next);
}

}  // namespace

void pmem_init(u32 base, u32 top) {
  const auto first_page = static_cast<u32>(round_up(cpu::image_end(), PAGE_BYTES));
  mman_pool_init(&range_pool, sizeof(FreeRange), MMAN_POOL_UNLOCKED);
  // The pool gets its first page by hand, as there are no free ranges yet to refill it from.
  mman_pool_add_page(&range_pool, first_page, PAGE_BYTES);
  const u32 start = first_page + PAGE_BYTES;
  pmem_free(start, (base + top) / PAGE_BYTES * PAGE_BYTES - start);
}

u32 pmem_alloc(u32 size, u32 alignment, u32 lowest, u32 highest) {
  const CriticalSection critical;
  FreeRange* const spare = new_range();
  for (FreeRange& range : free_ranges) {
    // An alignment of 0 counts as 1, which avoids a division by zero. For 5000 bytes aligned to
    // 0x4000 in a range from 0x11000, the start is 0x14000 and the end 0x16000. The sums have 64
    // bits, so they cannot wrap near 4 GB.
    const u64 start = round_up(std::max(range.start, lowest), std::max(alignment, 1u));
    const u64 end = start + round_up(size, PAGE_BYTES);
    // Later ranges lie higher still, so none of them can fit below the limit.
    if (end - 1 > highest) break;
    if (end > range.end) continue;
    carve(&range, static_cast<u32>(start), static_cast<u32>(end), spare);
    return static_cast<u32>(start);
  }
  kprintf("pmem_alloc: out of memory\n");
  panic("pmem");
}

u32 pmem_alloc_aligned(u32 size, u32 alignment) { return pmem_alloc(size, alignment, 0, UINT32_MAX); }

u32 pmem_alloc_page() {
  const CriticalSection critical;
  FreeRange* const highest = free_ranges.GetTail();
  if (highest == nullptr) {
    kprintf("pmem_alloc_page: out of memory\n");
    return 0;
  }
  // Shortening the last range needs no new record, unlike `pmem_alloc`.
  const u32 page = highest->end -= PAGE_BYTES;
  drop_if_empty(highest);
  return page;
}

void pmem_free(u32 address, u32 size) {
  const CriticalSection critical;
  FreeRange* const range = new_range();
  range->start = address;
  range->end = static_cast<u32>(address + round_up(size, PAGE_BYTES));

  FreeRange* below = free_ranges.GetTail();
  while (below != nullptr && below->start > address) below = free_ranges.GetPrev(below);
  if (!free_ranges.InsertAfter(below, range)) free_ranges.AddHead(range);
  // The upper neighbour is merged first, because merging into `below` gives the new record back to
  // the pool. Freeing 0x3000 to 0x4000 between two free ranges thus ends with one range and two
  // records returned.
  merge_with_next(range);
  if (below != nullptr) merge_with_next(below);
}

u32 pmem_available() {
  const CriticalSection critical;
  u32 total = 0;
  for (const FreeRange& range : free_ranges) total += range.end - range.start;
  return total;
}

}  // namespace zmx
