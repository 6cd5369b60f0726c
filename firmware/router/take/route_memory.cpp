/*
 * Holds the routes in SRAM words and brings an older table to the version 4 layout at start.
 * zmx_nv_check reads the stored version and then upgrades, resets or leaves the table. It has to
 * run before the first route is read or written, because word_of knows the places of the current
 * layout only. Both rewrites run between begin_rewrite and end_rewrite, whose marker tells the
 * next start that a table was left half done.
 */
#include "router/take/route_memory.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "base/assert.h"
#include "base/version.h"
#include "board/sram.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// All places are word indexes. The signature comes first, a character to a word.
constexpr std::string_view SIGNATURE = "ZMX-FC";
constexpr u32 WRITER_MAJOR = 6;
constexpr u32 WRITER_MINOR = 7;
constexpr u32 WRITER_BUILD = 8;
constexpr u32 TABLE_VERSION = 9;
constexpr u32 UPGRADE_MARKER = 10;
constexpr u32 SOURCES = 32;
constexpr u32 MODES = SOURCES + MAX_DESTS;
constexpr u32 OTHER_DATA = MODES + MAX_DESTS;  // Other users' words, which an upgrade moves along.
constexpr u32 OTHER_DATA_SIZE = SRAM_WORD_COUNT - 1 - OTHER_DATA;

constexpr u16 CURRENT_VERSION = 4;
constexpr u16 UPGRADE_IN_PROGRESS = 0x55;

struct OldLayout {
  u32 outputs;
  u32 monitors;
  u32 other_data;

  constexpr u32 entries() const { return outputs + monitors; }
};
// Row 0 is version 1. A higher CURRENT_VERSION needs a row for the version it replaces, or that
// row would be all zeros.
constexpr OldLayout OLD_LAYOUTS[CURRENT_VERSION - 1] = {{864, 2, 1220}, {1152, 2, 1764}, {1152, 4, 3528}};
constexpr OldLayout LARGEST_OLD_LAYOUT = OLD_LAYOUTS[2];

// The old sources, then the old modes, while their words are being overwritten.
std::array<u16, 2 * LARGEST_OLD_LAYOUT.entries()> old_entries;

u32 word_of(TSrcDest destination, TLevelIdx level) {
  ZMX_ASSERT(destination < MAX_DESTS && level != LEVEL_LOCK);
  return (level == LEVEL_VIDEO ? SOURCES : MODES) + destination;
}

u16 stored_version() {
  // A table without the full signature counts as version 1, whatever its version word says.
  for (u32 i = 0; i < SIGNATURE.size(); ++i) {
    if (static_cast<char>(sramReadWord(i)) != SIGNATURE[i]) return 1;
  }
  // A stored 0 is raised to 1, as upgrade takes version - 1 for its row.
  return std::max<u16>(sramReadWord(TABLE_VERSION), 1);
}

void write_signature() {
  for (u32 i = 0; i < SIGNATURE.size(); ++i) sramWriteWord(i, static_cast<u16>(SIGNATURE[i]));
}

void write_firmware_version() {
  sramWriteWord(WRITER_MAJOR, VERSION_MAJOR);
  sramWriteWord(WRITER_MINOR, VERSION_MINOR);
  sramWriteWord(WRITER_BUILD, BUILD_NUMBER);
}

// In this order a power cut leaves either the old table, untouched, or one that is known to be unfinished.
void begin_rewrite() {
  // While only the marker is written, the old version still stands and the next start upgrades
  // again. A table without a signature stays version 1 until the last character is in. From then
  // on the version reads 4, and the marker leads to a reset.
  sramWriteWord(UPGRADE_MARKER, UPGRADE_IN_PROGRESS);
  sramWriteWord(TABLE_VERSION, CURRENT_VERSION);
  write_signature();
}

void end_rewrite() {
  write_firmware_version();
  sramWriteWord(UPGRADE_MARKER, 0);
}

void fill_words(u32 first, u32 end, u16 value) {
  for (u32 word = first; word < end; ++word) sramWriteWord(word, value);
}

void write_words(u32 first, std::span<const u16> values) {
  for (const u16 value : values) sramWriteWord(first++, value);
}

void move_other_data(u32 from) {
  for (u32 moved = 0; moved < OTHER_DATA_SIZE; ++moved) {
    // The two areas may overlap. A move up starts with the last word and a move down with the
    // first, so no word is overwritten before it is read.
    const u32 offset = from < OTHER_DATA ? OTHER_DATA_SIZE - 1 - moved : moved;
    sramWriteWord(OTHER_DATA + offset, sramReadWord(from + offset));
  }
  printf("ZMX_NV: Move data size %u from %u to %u \n", OTHER_DATA_SIZE, from - 1, OTHER_DATA - 1);
}

// From version 1, 864 outputs and 2 monitors are copied. Outputs from 864 up get for_new_outputs,
// and monitors 2 and 3 get NO_SOURCE, on the mode level too.
void write_level(u32 first, const OldLayout& old, std::span<const u16> entries, u16 for_new_outputs) {
  const u32 first_monitor = first + MAX_ZMX_TOTAL_OUTPUTS;
  write_words(first, entries.first(old.outputs));
  fill_words(first + old.outputs, first_monitor, for_new_outputs);
  write_words(first_monitor, entries.subspan(old.outputs));
  fill_words(first_monitor + old.monitors, first_monitor + LARGEST_OLD_LAYOUT.monitors, NO_SOURCE);
}

void upgrade(u16 version) {
  const OldLayout& old = OLD_LAYOUTS[version - 1];
  printf("ZMX_NV: Upgrading version %d table\n", version);
  begin_rewrite();

  const std::span<u16> entries = std::span(old_entries).first(2 * old.entries());
  // Both old levels must be in RAM before anything below writes over them. The move then comes
  // before the new levels, which may cover the old place of the other data.
  for (u32 i = 0; i < entries.size(); ++i) entries[i] = sramReadWord(SOURCES + i);
  move_other_data(old.other_data);
  write_level(SOURCES, old, entries.first(old.entries()), NO_SOURCE);
  write_level(MODES, old, entries.last(old.entries()), MODE_MAN_MAIN);

  end_rewrite();
  puts("ZMX_NV: Upgrade complete");
}

void reset() {
  puts("ZMX_NV: Invalid table detected, resetting");
  begin_rewrite();
  fill_words(SOURCES, MODES, NO_SOURCE);
  fill_words(MODES, OTHER_DATA, MODE_MAN_MAIN);
  end_rewrite();
  puts("ZMX_NV: Reset complete");
}

}  // namespace

void zmx_nv_check() {
  const u16 version = stored_version();
  printf("ZMX_NV: NVRAM version %d detected [Current=%d]\n", version, CURRENT_VERSION);
  // A marker beside an old version needs no reset: the entries are still untouched, and the
  // upgrade simply starts again.
  if (version < CURRENT_VERSION) {
    upgrade(version);
  } else if (sramReadWord(UPGRADE_MARKER) == UPGRADE_IN_PROGRESS) {
    reset();
  }
  printf("ZMX NVRAM: Written by version %d.%d build %d\n", sramReadWord(WRITER_MAJOR),
         sramReadWord(WRITER_MINOR), sramReadWord(WRITER_BUILD));
  // Comes after the print, which would otherwise always name this firmware.
  write_firmware_version();
}

u16 route_memory_read(TSrcDest destination, TLevelIdx level) {
  return sramReadWord(word_of(destination, level));
}

void route_memory_write(TSrcDest destination, TLevelIdx level, u16 value) {
  sramWriteWord(word_of(destination, level), value);
}

}  // namespace zmx
