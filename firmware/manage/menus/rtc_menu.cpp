// "RTC": the clock chip's time and its memory, in which the console log lives.
#include "board/rtc.h"
#include "kernel/print.h"
#include "manage/menus/clock_entries.h"
#include "manage/menus/memory_check.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "report/console_log.h"

namespace zmx {
namespace {

constexpr NumberField OFFSET = {.length = 5, .lowest = 0, .highest = RTC_MEMORY_SIZE - 1};
constexpr NumberField BYTE = {.length = 2, .lowest = 0, .highest = 0xFF, .base = 16};

constexpr TestedMemory ALL_BYTES = {
    .locations = RTC_MEMORY_SIZE,
    .largest_value = BYTE.highest,
    .read = [](u32 offset) -> u32 { return rtc_nv_read_byte(offset); },
    .write = [](u32 offset,
                u32 value) { rtc_nv_write_byte(offset, static_cast<u8>(value), /*force=*/false); },
    .report_fault =
        [](u32 offset, u32 written, u32 found) {
          printf("write/read fail: offset 0x%08x val written 0x%02x val read 0x%02x\n", offset, written,
                 found);
        },
};

std::optional<u32> ask_offset() {
  printf("Enter the offset to the 8-bit memory location (%d - %d) > ", OFFSET.lowest, OFFSET.highest);
  return read_number(OFFSET);
}

void print_byte(u32 offset, u32 value) { printf("offset %d val 0x%02x\n", offset, value); }

void read_byte() {
  if (const auto offset = ask_offset()) print_byte(*offset, ALL_BYTES.read(*offset));
}

void write_byte() {
  const std::optional<u32> offset = ask_offset();
  if (!offset) return;
  const std::optional<u32> value = ask_number(BYTE, "Enter the 8-bit word value (in hex) > ");
  if (!value) return;
  print_byte(*offset, *value);
  ALL_BYTES.write(*offset, *value);
}

// The log is off meanwhile, or the test's own countdown would overwrite the pattern.
void test_bytes() {
  console_log_enable(false);
  run_memory_test(ALL_BYTES);
  puts("clearing GP memory...");
  rtc_nv_clear();
  console_log_clear();
  console_log_enable(true);
}

constexpr MenuItem ITEMS[] = {
    {"Get date & time", show_date_and_time},
    {"Set date & time", set_date_and_time},
    {"Read general purpose memory location", read_byte},
    {"Write general purpose memory location", write_byte},
    {"Full general purpose write/read test", test_bytes},
    {"Clear all general purpose memory locations", rtc_nv_clear},
    {"Set date & time using SNTP", set_time_by_sntp},
};

}  // namespace

constexpr Menu RTC_MENU = {"RTC", ITEMS};

}  // namespace zmx
