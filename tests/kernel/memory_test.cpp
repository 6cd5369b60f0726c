// Physical memory, the I/O window, address spaces and the kernel's list.
#include "kernel/memory.h"

#include <gmock/gmock.h>

#include <set>

#include "arch/bus.h"
#include "kernel/address_space.h"
#include "kernel/critical_section.h"
#include "kernel/io_map.h"
#include "kernel/page_table.h"
#include "kernel/record_pool.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

TEST(PhysicalMemory, SplitsInPagesAndMergesAgain) {
  Board board;
  board.Run([] {
    const u32 before = pmem_available();
    const u32 first = pmem_alloc(5000, 0x10000, 0x1800001, UINT32_MAX);
    const u32 second = pmem_alloc(1, 1, first, UINT32_MAX);
    EXPECT_EQ(first, 0x1810000u);
    EXPECT_EQ(second, first + 8192);
    const u32 page = pmem_alloc_page();
    EXPECT_EQ(page, 0x1FB0000u - PAGE_BYTES);
    EXPECT_EQ(pmem_available(), before - 4 * PAGE_BYTES);

    pmem_free(second, 1);
    pmem_free(page, PAGE_BYTES);
    pmem_free(first, 5000);
    EXPECT_EQ(pmem_alloc(0x1FB0000 - 0x1800000, 1, 0x1800000, UINT32_MAX), 0x1800000u);
  });

  EXPECT_THAT(board.RunToPanic([] { pmem_alloc(PAGE_BYTES, 1, 0, 0x1000); }),
              HasSubstr("pmem_alloc: out of memory\npanic[test]: pmem"));
}

TEST(PhysicalMemory, AlignsTheStartOnlyAsFarAsAsked) {
  Board board;
  board.Run([] {
    const u32 before = pmem_available();
    EXPECT_EQ(pmem_alloc(100, 32, 0x1800001, UINT32_MAX), 0x1800020u);
    EXPECT_EQ(pmem_alloc(1, 0x10000, 0x1800001, UINT32_MAX), 0x1810000u);
    EXPECT_EQ(pmem_available(), before - 2 * PAGE_BYTES);  // Each is still a whole page long.
  });
}

TEST(PhysicalMemory, ThreadsThatPreemptEachOtherNeverShareARange) {
  Board board;
  std::set<u32> taken;
  const auto take = [&] {
    for (int i = 0; i < 1000; ++i) {
      EXPECT_TRUE(taken.insert(pmem_alloc_aligned(1, PAGE_BYTES)).second);
      cpu::spin(997);
    }
  };
  board.Spawn(take);
  board.Run(take);
}

TEST(Granules, ComeZeroedAndAreUsedAgain) {
  Board board;
  board.Run([] {
    auto* const first = static_cast<u8*>(atomic_alloc_granule());
    EXPECT_EQ(atomic_alloc_granule(), first + GRANULE_SIZE);
    std::fill_n(first, GRANULE_SIZE, 0xFF);
    atomic_free_granule(first);
    EXPECT_EQ(atomic_alloc_granule(), first);
    EXPECT_EQ(std::count(first, first + GRANULE_SIZE, 0), GRANULE_SIZE);
  });
}

TEST(IoWindow, MapsPagesAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(page_table_size(33'292'288), 0x40000u);
  Board board;
  board.Run([] {
    const u32 memory = pmem_alloc_aligned(2 * PAGE_BYTES, PAGE_BYTES);
    const u32 mapped = io_map_uncached(memory + 0xFF0, 0x20);
    EXPECT_EQ(mapped, 0x70000FF0u);
    bus::write32(mapped + 0x10, 0xCAFE);
    EXPECT_EQ(bus::read32(memory + PAGE_BYTES), 0xCAFEu);
    EXPECT_EQ(io_map_uncached(0, 257 << 20), IO_MAP_FAILED);
    EXPECT_EQ(io_map_uncached(memory, 1), 0x70002000u);
  });
  EXPECT_THAT(
      board.RunToPanic([] { bus::read8(0x70003000); }),
      ContainsRegex("0002000 0003000 0003000\npage_fault: .*,3000: no io mapping.*segmentation violation"));
  EXPECT_THAT(board.RunToPanic([] {
    ExceptionFrame frame{};
    page_fault(0x30000000, frame);
  }),
              HasSubstr("not managed"));
}

TEST(IoWindow, AnEvictedPageComesBack) {
  Board board;
  board.Run([] {
    const u32 memory = pmem_alloc_page();
    const u32 mapped = io_map_uncached(memory, PAGE_BYTES);
    bus::write32(memory, 42);
    // Pages of other segments whose primary hash is the page's secondary one, and so the other way round.
    for (u32 other = 1; pte_lookup(mapped) && other < 1000; ++other) {
      pte_insert((other << 12) | (~1u & 0xFFF), 0, 0);
      cpu::spin(other);
    }
    ASSERT_EQ(pte_lookup(mapped), std::nullopt);
    EXPECT_EQ(bus::read32(mapped), 42u);
  });
}

TEST(AddressSpace, RefusesOverlapsAndPlacesByFirstFit) {
  Segment root, space, a, b, c, refused;
  space_init_root(&root);
  ASSERT_EQ(space_claim(&space, "space", 0x100, 0x400, &root), 0);
  space_init(&space);
  ASSERT_EQ(space_claim(&a, "a", 0x180, 0x100, &space), 0);
  for (const u64 base : {0x0, 0x100, 0x180, 0x27F, 0x401})
    EXPECT_EQ(space_claim(&refused, "refused", base, 0x100, &space), -1) << base;
  ASSERT_EQ(space_alloc(&b, "b", 0x100, 0x100, &space), 0);
  ASSERT_EQ(space_alloc(&c, "c", 0x80, 0x80, &space), 0);
  EXPECT_EQ(space_base(&b), 0x300u);
  EXPECT_EQ(space_offset(&c), 0u);
  EXPECT_EQ(space_alloc(&refused, "refused", 0x101, 1, &space), -1);
}

TEST(KernelList, ReportsMisuseAndGoesOn) {
  Board board;
  board.Run([] {
    DLLIST list;
    DLLIST_NODE a, b;
    DLLIST_init(&list);
    DLLIST_append(&list, &a);

    const CriticalSection critical;
    DLLIST_append(&list, &b);
    DLLIST_remove(&list, &a);
    DLLIST_remove(&list, &a);
    list.integrity = 0;
    EXPECT_EQ(DLLIST_REMHEAD(&list), &b);
    EXPECT_TRUE(DLLIST_empty(&list));
  });
  EXPECT_THAT(board.console().text(),
              ContainsRegex("NOT IN A CRITICAL SECTION: DLLIST_append.*node bad magic.*"
                            "DLLIST_REMHEAD: l=[0-9a-f]+ bad magic \\([0-9a-f]+ test\\)"));
}

}  // namespace
}  // namespace zmx::test
