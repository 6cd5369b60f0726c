// "SRAM". The router keeps its routes there and goes on doing so: whatever is written here may come back as
// a route at the next start, which is why every write is confirmed.
#include "base/bytes.h"
#include "board/sram.h"
#include "kernel/print.h"
#include "manage/menus/memory_check.h"
#include "manage/menus/menu_file.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"

namespace zmx {
namespace {

// Offsets count 16-bit words, not bytes, and the highest is the last word.
constexpr NumberField OFFSET = {.length = 6, .lowest = 0, .highest = SRAM_WORD_COUNT - 1};
constexpr NumberField WORD = {.length = 4, .lowest = 0, .highest = 0xFFFF, .base = 16};

constexpr char WRITE_WARNING[] = "Writing to SRAM can corrupt the route table";

constexpr char DUMP_PATH[] = "[cflash]/sram.bin";
constexpr u32 DUMPED_WORDS = SRAM_WORD_COUNT - 1;  // The file has never included the last one.

constexpr std::array<u8, 24> BYTE_PATTERN = {0x0A, 0x00, 0x03, 0x0E, 0x0F, 0x0E, 0x0D, 0x0C,
                                             0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x97,
                                             0x16, 0x28, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFD};

// Adapts SRAM to the memory check, whose callbacks pass 32-bit values. As largest_value is 0xFFFF,
// the cast in the write callback loses nothing from a value within that limit.
constexpr TestedMemory ALL_WORDS = {
    .locations = SRAM_WORD_COUNT,
    .largest_value = WORD.highest,
    .read = [](u32 offset) -> u32 { return sramReadWord(offset); },
    .write = [](u32 offset, u32 value) { sramWriteWord(offset, static_cast<u16>(value)); },
    .report_fault =
        [](u32 offset, u32 written, u32 found) {
          printf("write/read fail: offset %d val written 0x%04x val read 0x%04x\n", offset, written, found);
        },
};

std::optional<u32> ask_offset() {
  printf("Enter the word offset (%d - %d) > ", OFFSET.lowest, OFFSET.highest);
  return read_number(OFFSET);
}

void print_word(u32 offset, u16 value) { printf("offset %d val 0x%04x\n", offset, value); }

void read_word() {
  if (const auto offset = ask_offset()) print_word(*offset, sramReadWord(*offset));
}

// The write comes last, so a refused confirmation, offset or value leaves SRAM untouched. The line
// printed shows the value entered, not one read back.
void write_word() {
  if (!menu_confirm(WRITE_WARNING)) return;
  const std::optional<u32> offset = ask_offset();
  if (!offset) return;
  const std::optional<u16> value = ask_number(WORD, "Enter the 16-bit word value (in hex) > ");
  if (!value) return;
  print_word(*offset, *value);
  sramWriteWord(*offset, *value);
}

void test_words() {
  if (!menu_confirm("This will corrupt the route table")) return;
  run_memory_test(ALL_WORDS);
  puts("clearing SRAM...");
  // The test overwrites the route table, so SRAM is cleared afterwards to keep test values from
  // being read as routes at the next start.
  sramClear();
}

bool write_dump(FileSysFile* file) {
  // The block size must stay even. With one byte left over, Remaining() would not be 0 although no
  // word fits, and the inner loop would go on.
  std::array<u8, 512> block;
  // Each pass fills one block of up to 256 words, high byte first, and the last block may be
  // shorter: 600 words would go out as 256, 256 and 88.
  for (u32 offset = 0; offset < DUMPED_WORDS;) {
    BigEndianWriter out(block);
    while (offset < DUMPED_WORDS && out.Remaining() != 0) out.U16(sramReadWord(offset++));
    // The block is written as a single item, so a result of 1 means all of it, and anything else
    // ends the dump.
    if (fs_write(file, block.data(), static_cast<u32>(out.Position()), 1) != 1) return false;
  }
  return true;
}

void dump_to_file() {
  printf("Attempting to create %s\n", DUMP_PATH);
  if (const int result = fs_create(menu_file(), DUMP_PATH); result != FS_OK) {
    printf("Error %d when creating file\n", result);
    return;
  }
  printf("Reading SRAM and writing to file (%s)...\n", DUMP_PATH);
  const bool written = write_dump(menu_file());
  // Closing has a statement of its own so that it also happens after a failed write. A failed
  // close counts as a failed dump too.
  const bool closed = fs_close(menu_file()) == FS_OK;
  puts(written && closed ? "SRAM dump completed." : "Error writing to file.");
}

void clear() {
  if (menu_confirm("This will erase the route table (all outputs will show SRC1 on reboot)")) sramClear();
}

void test_bytes() {
  if (!menu_confirm(WRITE_WARNING)) return;
  // Starts as zeros, which differ from the pattern, so a read that delivers nothing is reported as
  // failed.
  std::array<u8, BYTE_PATTERN.size()> found{};
  // The pattern replaces the first 24 bytes and stays there: the earlier content is not put back.
  sramWrite(0, BYTE_PATTERN.data(), BYTE_PATTERN.size());
  sramRead(0, found.data(), found.size());
  puts(found == BYTE_PATTERN ? "passed" : "failed");
}

constexpr MenuItem ITEMS[] = {
    {"Read SRAM", read_word},
    {"Write SRAM", write_word},
    {"Full SRAM write/read test", test_words},
    {"Dump SRAM to file", dump_to_file},
    {"Clear SRAM", clear},
    {"Test SRAM via byte write/read", test_bytes},
};

}  // namespace

constexpr Menu SRAM_MENU = {"SRAM", ITEMS};

}  // namespace zmx
