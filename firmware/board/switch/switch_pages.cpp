// The console's pages about the switch chips.

#include <algorithm>

#include "base/c_string.h"
#include "board/address_map.h"
#include "board/card_slots.h"
#include "board/switch/address_table.h"
#include "kernel/print.h"

namespace zmx {
namespace {

constexpr u32 CARD_POSITION_COUNT = 72;
constexpr u32 NO_POSITION = 0xFF;
// Printed in place of a counter that could not be read; for an 8-byte counter the high word then
// shows 0.
constexpr u64 UNREADABLE = 0xFFFFFFFF;

struct Counter {
  const char* name;
  u8 offset;
  u8 bytes;
};

// Offsets count from the start of a port's counter page. COUNTER_LINES refers to these rows by
// index, so inserting one here changes what the later indices there mean.
constexpr Counter COUNTERS[] = {
    {"TXOctets", 0x00, 8},
    {"TXDropPkts", 0x08, 4},
    {"Reserved", 0x0C, 4},
    {"TxBroadcastPkts", 0x10, 4},
    {"TxMulticastPkts", 0x14, 4},
    {"TxUnicastPkts", 0x18, 4},
    {"TxCollisions", 0x1C, 4},
    {"TxSingleCollision", 0x20, 4},
    {"TxMultipleCollision", 0x24, 4},
    {"TxDeferredTransmit", 0x28, 4},
    {"TxLateCollision", 0x2C, 4},
    {"TxExcessiveCollision", 0x30, 4},
    {"TxFrameInDisc", 0x34, 4},
    {"TxPausePkts", 0x38, 4},
    {"TxQoSQOctet", 0x3C, 8},
    {"RxOctets", 0x44, 8},
    {"RxUndersizePkts", 0x4C, 4},
    {"RxPausePkts", 0x50, 4},
    {"RxPkts64Octets", 0x54, 4},
    {"RxPkts65To127Octets", 0x58, 4},
    {"RxPkts128To255Octets", 0x5C, 4},
    {"RxPkts256To511Octets", 0x60, 4},
    {"RxPkts512To1023Octets", 0x64, 4},
    {"RxPkts1024To1522Octets", 0x68, 4},
    {"RxOversizePkts", 0x6C, 4},
    {"RxJabbers", 0x70, 4},
    {"RxAlignmentErrors", 0x74, 4},
    {"RxFcsErrors", 0x78, 4},
    {"RxGoodOctets", 0x7C, 8},
    {"RxDropPkts", 0x84, 4},
    {"RxUnicastPkts", 0x88, 4},
    {"RxMulticastPkts", 0x8C, 4},
    {"RxBroadcastPkts", 0x90, 4},
    {"RxSAChanges", 0x94, 4},
    {"RxFragments", 0x98, 4},
    {"RxExcessSizeDisc", 0x9C, 4},
    {"RxSymbolError", 0xA0, 4},
    {"RxQoSQPkt", 0xA4, 4},
    {"RxQoSQOctet", 0xA8, 8},
};

// Rows of the table above, two to a line.
struct CounterLine {
  u8 left;
  u8 right;
};
// For example, {15, 0} prints RxOctets on the left and TXOctets on the right.
constexpr CounterLine COUNTER_LINES[] = {{15, 0},  {29, 1},  {37, 2},  {38, 14}, {32, 3}, {31, 4},  {30, 5},
                                         {17, 13}, {33, 6},  {34, 7},  {35, 8},  {36, 9}, {24, 10}, {25, 11},
                                         {26, 12}, {18, 27}, {19, 28}, {20, 22}, {21, 23}};

constexpr size_t COUNTER_COLUMN = 32;  // Where the low word of a counter begins, after its name.
// Eight hex digits and a blank.
constexpr size_t HIGH_WORD_WIDTH = 9;

// A bit of a status register, in words.
struct StatusColumn {
  SwitchRegister reg;
  const char* set;
  const char* clear;
};
// Each entry costs one register read for every card printed. Both texts of a column are equally
// wide, except in the last, so the columns stay aligned.
constexpr StatusColumn STATUS_COLUMNS[] = {
    {switch_reg::AT_100_MBIT, " 100   ", " 10    "},
    {switch_reg::FULL_DUPLEX, " Full ", " Half "},
    {switch_reg::PAUSED, " Paused", " No Pause"},
};

// Degrees Celsius. A sensor's reading falls as its chip warms: 715.46 at 0 C, 7.955 less for each degree.
int temperature(u32 chip) {
  constexpr u32 FIRST_SENSOR_WORD = 1840;
  constexpr s64 MILLI_READING_AT_ZERO = 715460;
  constexpr s64 MILLI_READING_PER_DEGREE = -7955;
  // The 64-bit type keeps the product with 1000 from overflowing. A raw 517 gives (517000 -
  // 715460) / -7955 = 24.9, cut to 24.
  const s64 raw = static_cast<s32>(fpga.Read(fpga_word(FIRST_SENSOR_WORD + chip)));
  return static_cast<int>((raw * 1000 - MILLI_READING_AT_ZERO) / MILLI_READING_PER_DEGREE);
}

u64 read_counter(SwitchPort at, const Counter& counter) {
  const SwitchRegister reg{switch_reg::counter_page(at.port), counter.offset, counter.bytes};
  // Held for one counter only, so that other threads get at the chips during a dump. The values on
  // a page are therefore not from one instant.
  const MutexLock hold(switch_mutex);
  // A single attempt: a failure prints its message and yields UNREADABLE.
  return switch_reg_read(at.chip, reg, ReportFailure::YES).value_or(UNREADABLE);
}

void print_counter(SwitchPort at, const Counter& counter, char end) {
  const u64 value = read_counter(at, counter);
  const bool wide = counter.bytes > sizeof(u32);
  printf("%s:", counter.name);
  // Pads so that the low words line up: TXOctets, 8 letters and wide, gets 15 blanks before its
  // high word; TXDropPkts, 10 letters, gets 22.
  for (size_t column = strlen(counter.name) + (wide ? HIGH_WORD_WIDTH : 0); column < COUNTER_COLUMN; ++column)
    putchar(' ');
  if (wide) printf("%8x ", static_cast<u32>(value >> 32));
  printf("%8x%c", static_cast<u32>(value), end);
}

// False when the chip does not answer.
bool print_status_line(u32 position, SwitchPort at) {
  printf("  %2x   ", position);
  for (const StatusColumn& column : STATUS_COLUMNS) {
    const std::optional<u64> ports = switch_reg_read_retrying(at.chip, column.reg);
    // The row is cut short here; the message from switch_reg_read_retrying has already ended the
    // line.
    if (!ports) return false;
    printf("%s", (*ports >> at.port & 1) != 0 ? column.set : column.clear);
  }
  putchar('\n');
  return true;
}

// Looks up a port's card position in reverse. An address that PHYSICAL_MAP does not hold gives
// 0xFF, which switch_print_arl shows as (0xff).
u32 position_on(SwitchPort at) {
  const auto* found = std::ranges::find(PHYSICAL_MAP, SWITCH_PORT_MAP[at.chip][at.port]);
  return found == PHYSICAL_MAP.end() ? NO_POSITION : static_cast<u32>(found - PHYSICAL_MAP.begin());
}

}  // namespace

// The readings come from FPGA words, one for each chip, so this page uses neither the SPI link nor
// switch_mutex.
void switch_print_temperatures() {
  puts("Broadcom #1\tBroadcom #2\tBroadcom #3");
  puts("-----------\t-----------\t-----------");
  printf("   %d C    \t    %d C   \t   %d C \n", temperature(0), temperature(1), temperature(2));
}

void switch_print_port_status() {
  puts("Card   Speed  Duplex Pause");

  // Each read of a dead chip takes seconds, so it is reported once and then left out.
  std::array<bool, SWITCH_CHIP_COUNT> dead{};
  for (u32 position = 0; position < CARD_POSITION_COUNT; ++position) {
    const std::optional<SwitchPort> at = switch_find_card_port(position);
    // Positions without a port are skipped. The flag is kept per chip, so cards on the other chips
    // still get their rows.
    if (at && !dead[at->chip]) dead[at->chip] = !print_status_line(position, *at);
  }
}

void switch_dump_mib(u32 card_position) {
  const std::optional<SwitchPort> at = switch_find_card_port(card_position);
  if (!at) return;

  // Chips are counted from one here but ports from zero; switch_print_arl counts both from one.
  printf("<Chip %d, Channel %d>\n\n", at->chip + 1, at->port);
  for (const CounterLine& line : COUNTER_LINES) {
    print_counter(*at, COUNTERS[line.left], ' ');
    print_counter(*at, COUNTERS[line.right], '\n');
  }
}

void switch_print_arl() {
  puts("Chip    Port    MAC Address");
  for (u32 chip = 0; chip < SWITCH_CHIP_COUNT; ++chip) {
    // A local copy, so the rows of a chip do not change under the loop if the thread stores a
    // newer snapshot.
    const ChipAddresses addresses = switch_snapshot(chip);
    for (u32 port = 0; port < addresses.size(); ++port) {
      if (!addresses[port]) continue;
      const LearntMac& mac = *addresses[port];
      // Index 0 holds the least significant byte, so the bytes go out in reverse to give the usual
      // notation.
      printf(" %d      %d      %02x-%02x-%02x-%02x-%02x-%02x (0x%x)\n", chip + 1, port + 1, mac[5], mac[4],
             mac[3], mac[2], mac[1], mac[0], position_on({chip, port}));
    }
  }
}

}  // namespace zmx
