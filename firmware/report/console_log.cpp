#include "report/console_log.h"

#include <array>
#include <string_view>

#include "board/rtc.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// In the clock chip's memory. The indexes are big-endian.
constexpr std::string_view MAGIC = "CONS_LOG";
constexpr u32 WRITE_INDEX_AT = 8;
constexpr u32 OLDEST_INDEX_AT = 10;
constexpr u32 RING_AT = 136;
constexpr u16 RING_SIZE = 0x6000;

constexpr u16 after(u16 index) { return index + 1 == RING_SIZE ? 0 : static_cast<u16>(index + 1); }

// Equal indexes mean empty, so a full ring holds one byte less than its size.
struct Extent {
  u16 write = 0;
  u16 oldest = 0;
};

// These two change with interrupts off.
Extent current;
bool recording = false;

Extent previous;
std::array<u8, RING_SIZE> previous_ring;

u16 read_index(u32 at) { return static_cast<u16>(rtc_nv_read(at) << 8 | rtc_nv_read(at + 1)); }

void write_index(u32 at, u16 index) {
  rtc_nv_write(at, static_cast<u8>(index >> 8));
  rtc_nv_write(at + 1, static_cast<u8>(index));
}

void store_extent() {
  write_index(WRITE_INDEX_AT, current.write);
  write_index(OLDEST_INDEX_AT, current.oldest);
}

bool chip_has_magic() {
  for (u32 at = 0; at < MAGIC.size(); ++at)
    if (rtc_nv_read(at) != static_cast<u8>(MAGIC[at])) return false;
  return true;
}

void take_previous_log() {
  const Extent found{.write = read_index(WRITE_INDEX_AT), .oldest = read_index(OLDEST_INDEX_AT)};
  if (!chip_has_magic() || found.write >= RING_SIZE || found.oldest >= RING_SIZE) return;

  previous = found;
  for (u32 index = 0; index < RING_SIZE; ++index) previous_ring[index] = rtc_nv_read(RING_AT + index);
}

void print_banner(const char* title) {
  puts("\n--------------------------------------");
  puts(title);
  puts("--------------------------------------\n");
}

// The listing is not recorded: it would overwrite what it lists.
void show(const Extent& log, u8 (*byte_at)(u16 index), const char* start_title, const char* end_title) {
  console_log_enable(false);
  const Extent extent = log;
  if (extent.oldest == extent.write) {
    puts("No log info present");
  } else {
    print_banner(start_title);
    for (u16 index = extent.oldest; index != extent.write; index = after(index)) putchar(byte_at(index));
    print_banner(end_title);
  }
  console_log_enable(true);
}

}  // namespace

void console_log_init() {
  take_previous_log();
  console_log_clear();  // First, so that a power cut now leaves no log rather than one of zeros.
  for (u32 index = 0; index < RING_SIZE; ++index) rtc_nv_write(RING_AT + index, 0);

  cn_set_prewrite_hook(console_log_putc);
  console_log_enable(true);
}

// The indexes follow every byte, for the last bytes before a crash are the ones that matter.
void console_log_putc(const char* buffer, int length) {
  const CriticalSection one_buffer_at_a_time;
  if (!recording) return;

  for (int i = 0; i < length; ++i) {
    rtc_nv_write(RING_AT + current.write, static_cast<u8>(buffer[i]));
    current.write = after(current.write);
    if (current.write == current.oldest) current.oldest = after(current.oldest);
    store_extent();
  }
}

void console_log_show_previous() {
  show(
      previous, [](u16 index) { return previous_ring[index]; }, "| Start of previous console log      |",
      "| End of previous console log        |");
}

void console_log_show_current() {
  show(
      current, [](u16 index) { return rtc_nv_read(RING_AT + index); },
      "| Start of current console log       |", "| End of current console log         |");
}

void console_log_clear() {
  const CriticalSection against_writers;
  current = {};
  store_extent();
  for (u32 at = 0; at < MAGIC.size(); ++at) rtc_nv_write(at, static_cast<u8>(MAGIC[at]));
}

void console_log_enable(bool enable) {
  const CriticalSection against_writers;
  recording = enable;
}

}  // namespace zmx
