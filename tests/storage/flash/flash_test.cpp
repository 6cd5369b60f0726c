// The boot flash's parts and its byte-addressed files.
#include <gtest/gtest.h>

#include <numeric>

#include "sim/board/boot_flash.h"
#include "storage/flash/bffs.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

using sim::BootFlash;
using enum BootFlash::Family;

constexpr u32 SPARE = 0x100000;  // A block start that the factory leaves erased.

// The values run 1, 2, 3 and wrap from 255 to 0.
sim::Bytes counting(size_t size) {
  sim::Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), 1);
  return bytes;
}

// Reads the simulated memory directly, so what the driver wrote is checked without relying on the
// driver to read it.
sim::Bytes contents(Board& board, u32 offset, size_t size) {
  const auto range = board.top().memories().flash.bytes().subspan(offset, size);
  return {range.begin(), range.end()};
}

struct Fitting {
  const char* name;
  BootFlash::Parts parts;
  const char* revision = "F";

  // Size of an erase block across the pair of parts, which is also where the main area begins.
  u32 block() const { return parts.family == P3X ? 0x40000 : 0x20000; }
};

class EveryPart : public testing::TestWithParam<Fitting> {
 protected:
  // The parts must be in place before a test calls StartFlash, which is when the driver identifies
  // them.
  EveryPart() { flash.Fit(GetParam().parts); }

  // The revision is stored while the memories are being prepared, so it is there from the board's
  // first start.
  Board board{one_controller({.prepare = [](Slot, sim::Memories& memories) {
    memories.SetVariable("BRDREV", GetParam().revision);
  }})};
  BootFlash& flash = board.top().boot_flash();
};

INSTANTIATE_TEST_SUITE_P(, EveryPart,
                         testing::Values(Fitting{"P3x", {}}, Fitting{"P3xOnAnEarlyBoard", {}, "C"},
                                         Fitting{"P3xSwapped", {.swapped_lanes = true}},
                                         Fitting{"C3", BootFlash::c3_parts()},
                                         Fitting{"C3Swapped", {C3, 0x0089, 0x88CD, true}},
                                         Fitting{"Sharp", {C3, 0x00B0, 0x00B3}}),
                         [](const auto& test) { return test.param.name; });

TEST_P(EveryPart, ProgramsOnlyTheBytesGivenAndErasesWholeBlocks) {
  const u32 block = GetParam().block();
  const sim::Bytes data = counting(301);
  // 17 of the 301 bytes fall in the first block and 284 in the next.
  const u32 start = SPARE + block - 17;  // Unaligned at both ends, and across a block boundary.
  board.Run([&] {
    StartFlash();
    EXPECT_EQ(flash_size(), 16u << 20);
    EXPECT_EQ(flash_main_area_start(), block);

    // The empty name opens the whole flash, so positions in the file are flash offsets.
    const int file = bf_open("");
    bf_seek(file, start);
    EXPECT_EQ(bf_write(file, data.data(), 301), 301);
    EXPECT_EQ(contents(board, start, 301), data);
    // The bytes around an unaligned write share a flash word with it and must stay erased.
    EXPECT_EQ(contents(board, start - 3, 3), sim::Bytes(3, 0xFF));
    EXPECT_EQ(contents(board, start + 301, 3), sim::Bytes(3, 0xFF));

    sim::Bytes read(301);
    bf_seek(file, start);
    EXPECT_EQ(bf_read(file, read.data(), 301), 301);
    EXPECT_EQ(read, data);

    // A block is erased if its start lies in the range. From SPARE + 16, a range one block long
    // contains just the start of the second block. That block goes entirely, including the part
    // beyond the range, and the first keeps its 17 bytes.
    bf_seek(file, SPARE + 16);
    EXPECT_EQ(bf_erase(file, block), static_cast<int>(block));
    EXPECT_EQ(contents(board, start, 17), counting(17)) << "its block does not start in the range";
    EXPECT_EQ(contents(board, start + 17, 284), sim::Bytes(284, 0xFF));
  });
  // Blocks are locked again after use.
  EXPECT_TRUE(flash.IsLocked(SPARE) && flash.IsLocked(SPARE + block));
}

TEST_P(EveryPart, ReportsFailuresAsShortCounts) {
  const u32 block = GetParam().block();
  const sim::Bytes data = counting(8);
  board.Run([&] {
    StartFlash();
    // The refusal costs no flash operation, as the count below shows.
    EXPECT_EQ(bf_flash_write(data.data(), 8, 0), 0u) << "the boot loader is locked down";
    EXPECT_EQ(flash.operations(), 0u);

    for (u32 turn = 0; turn < 2; ++turn) {  // Once for each part of the pair.
      flash.Inject(BootFlash::Fault::ERROR);
      EXPECT_EQ(bf_flash_write(data.data(), 8, SPARE), 0u);
    }
    flash.Inject(BootFlash::Fault::ERROR, 2);  // The first block's bytes and the erase of the second pass.
    // Four bytes lie on either side of the block boundary. Those before it were written and are
    // counted; those after it failed.
    EXPECT_EQ(bf_flash_write(data.data(), 8, SPARE + block - 4), 4u);
    EXPECT_EQ(bf_flash_write(data.data(), 8, SPARE), 8u) << "an error must not stick";

    flash.Inject(BootFlash::Fault::NEVER_READY);
    EXPECT_EQ(bf_flash_write(data.data(), 8, SPARE), 0u);
    // Unlike an error, a flash that never becomes ready also fails the write that follows, at
    // another address.
    EXPECT_EQ(bf_flash_write(data.data(), 8, SPARE + 64), 0u);
  });
}

TEST(Flash, FillsWholeWriteBuffers) {
  Board board;
  board.Run([] {
    StartFlash();
    EXPECT_EQ(bf_flash_write(counting(300).data(), 300, SPARE + 48), 300u);
  });
  // Writes are split at multiples of 64. From offset 48, 16 bytes reach the first boundary, four
  // full buffers take 256 and the last 28 go in one more, which makes 300.
  EXPECT_EQ(board.top().boot_flash().operations(), 1u + 4 + 1);
}

TEST(Flash, IgnoresAQueryOnWhichThePartsDisagree) {
  Board board;
  board.top().boot_flash().Fit({.queries_differ = true});
  board.Run(StartFlash);
  EXPECT_TRUE(board.console().Contains("CFI data not available"));
}

// Opening the whole flash still succeeds but gives a file of size 0, so callers see counts of 0
// and not errors. A named entry cannot be found at all.
TEST(Flash, UnknownPartsGiveEmptyFiles) {
  Board board;
  board.top().boot_flash().Fit({.device = 0x1234});
  board.Run([] {
    StartFlash();
    u8 byte = 0;
    const int file = bf_open("");
    EXPECT_EQ(bf_size(file), 0);
    EXPECT_EQ(bf_read(file, &byte, 1), 0);
    EXPECT_EQ(bf_write(file, &byte, 1), 0);
    EXPECT_EQ(bf_open("fpga"), -1);
  });
  EXPECT_TRUE(board.console().Contains("warning: no flash driver found"));
}

TEST(BootFlashFiles, HaveFourSlotsAndEndWhereTheFileDoes) {
  Board board;
  board.Run([] {
    StartFlash();
    // Slots are handed out from the highest down, and a fifth open fails until one is closed.
    for (const int slot : {3, 2, 1}) EXPECT_EQ(bf_open(""), slot);
    EXPECT_EQ(bf_open("fpga"), 0);
    EXPECT_EQ(bf_open(""), -1);

    sim::Bytes buffer(100);
    const int size = bf_size(0);
    bf_seek(0, size - 40);
    // Forty bytes remain, so the read is cut to that and the position stops at the end of the
    // file.
    EXPECT_EQ(bf_read(0, buffer.data(), 100), 40);
    EXPECT_EQ(bf_tell(0), size);
    // 0xFFFFFFF0 plus 100 wraps around to 84 in 32 bits, so a test of the sum against the size
    // would let it through.
    for (const u32 position : {size + 1u, 0xFFFFFFF0u}) {
      bf_seek(0, position);
      EXPECT_EQ(bf_read(0, buffer.data(), 100), 0);
      EXPECT_EQ(bf_write(0, buffer.data(), 100), 0);
    }

    EXPECT_EQ(bf_close(0), 0);
    EXPECT_EQ(bf_close(0), -1);
    // A closed slot gives -1, which sets it apart from the 0 that means the end of the file.
    EXPECT_EQ(bf_read(0, buffer.data(), 1), -1);
    EXPECT_EQ(bf_size(0), -1);
  });
}

TEST(BootFlashFiles, BlankCheckStopsInTheBlockThatIsNotBlank) {
  Board board;
  board.top().memories().flash[SPARE + 0x40000 + 1001] = 0xFE;
  board.Run([] {
    StartFlash();
    const int file = bf_open("");
    bf_seek(file, SPARE + 3);
    // From offset 3, this length ends just before the byte that is not blank; one more takes it
    // in.
    EXPECT_EQ(bf_check_erased(file, 0x40000 + 998), 1);
    bf_seek(file, SPARE + 3);
    EXPECT_EQ(bf_check_erased(file, 0x40000 + 999), 0);
    // After a failed check the position is the start of the offending block, not the byte itself.
    EXPECT_EQ(bf_tell(file), static_cast<int>(SPARE + 0x40000));
  });
}

}  // namespace
}  // namespace zmx::test
