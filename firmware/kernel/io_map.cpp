/*
 * Hands out addresses in one segment for device memory and keeps the list from which lost
 * translations are restored. `io_map` places a mapping behind the last one and enters its pages in
 * the page table; if an entry is evicted, the next access faults and `page_fault` enters that page
 * again from the list. `mmu_init` comes first, and its order matters: physical memory, the record
 * pool that takes a page of it, the page table, and then the segment id used in each entry.
 */
#include "kernel/io_map.h"

#include <new>

#include "base/intrusive_list.h"
#include "kernel/critical_section.h"
#include "kernel/memory.h"
#include "kernel/page_table.h"
#include "kernel/print.h"
#include "kernel/record_pool.h"
#include "kernel/register_dump.h"

namespace zmx {
namespace {

constexpr u32 IO_SEGMENT = 7;
constexpr u32 IO_WINDOW = IO_SEGMENT << SEGMENT_SHIFT;

struct IoMapping : TIntrusiveNode<> {
  u32 start = 0;  // Offsets in the window.
  u32 end = 0;
  u32 physical = 0;
  u32 attributes = 0;
};

u32 memory_top;
u32 io_segment_id;
mman_pool mapping_pool;
TIntrusiveList<IoMapping> mappings;  // In order, without gaps: none is ever undone.

bool place(IoMapping* mapping, u64 length) {
  const CriticalSection critical;
  mapping->start = mappings.NotEmpty() ? mappings.GetTail()->end : 0;
  // Compares with the room left, so nothing can wrap. With a start of 0x0FFFF000 one page still
  // fits, and two do not.
  if (length > SEGMENT_SIZE - mapping->start) return false;
  mapping->end = static_cast<u32>(mapping->start + length);
  return mappings.AddTail(mapping);
}

void enter_page(const IoMapping& mapping, u32 offset) {
  // With a mapping that starts at 0x3000, offset 0x4A10 lies 0x1A10 into it and gives page 0x1000,
  // which is added to the physical base.
  const u32 page = (offset - mapping.start) / PAGE_BYTES * PAGE_BYTES;
  pte_insert(io_segment_id, IO_WINDOW + offset, (mapping.physical + page) | mapping.attributes);
}

[[noreturn]] void segmentation_violation(const ExceptionFrame& frame, u32 address, const char* reason) {
  kprintf("page_fault: %x,%x,%x: %s\n", frame.srr0, frame.srr1, address, reason);
  exc_dump_registers(frame);
  panic("segmentation violation");
}

}  // namespace

void mmu_init(u32 base, u32 memory_size, u32 top_of_free_memory) {
  printf("total memory = %u bytes\n", memory_size);
  memory_top = memory_size;
  pmem_init(base, top_of_free_memory);
  mman_pool_init(&mapping_pool, sizeof(IoMapping), MMAN_POOL_UNLOCKED);
  mman_pool_add_page(&mapping_pool, pmem_alloc_aligned(PAGE_BYTES, PAGE_BYTES), PAGE_BYTES);
  printf("available memory = %u bytes\n", pmem_available());
  page_table_init(memory_size);
  io_segment_id = page_table_open_segment(IO_SEGMENT);
}

void mmu_start_locking() { mapping_pool.flags &= ~MMAN_POOL_UNLOCKED; }

u32 top_of_memory() { return memory_top; }

u32 io_map(u32 physical_address, u32 size, u32 attributes) {
  const u32 offset_in_page = physical_address % PAGE_BYTES;
  auto* const mapping = new (mman_pool_alloc(&mapping_pool)) IoMapping;
  mapping->physical = physical_address - offset_in_page;
  mapping->attributes = attributes;
  // The part before the address in its first page counts too: 0x1000 bytes from 0x80001010 need
  // 0x1010, hence two pages, and the result again ends in 0x010. The 64-bit sum keeps a huge size
  // from wrapping to a small one.
  if (!place(mapping, round_up(u64{offset_in_page} + size, PAGE_BYTES))) {
    mman_pool_free(&mapping_pool, mapping);
    return IO_MAP_FAILED;
  }
  for (u32 offset = mapping->start; offset < mapping->end; offset += PAGE_BYTES) enter_page(*mapping, offset);
  return IO_WINDOW + mapping->start + offset_in_page;
}

void page_fault(u32 address, ExceptionFrame& frame) {
  if (address >> SEGMENT_SHIFT != IO_SEGMENT) segmentation_violation(frame, address, "not managed");
  const u32 offset = address % SEGMENT_SIZE;
  // Returning from here lets the handler return, and the access is tried again.
  for (const IoMapping& mapping : mappings) {
    kprintf("%07x %07x %07x\n", mapping.start, offset, mapping.end);
    if (offset >= mapping.start && offset < mapping.end) return enter_page(mapping, offset);
  }
  segmentation_violation(frame, offset, "no io mapping");
}

}  // namespace zmx
