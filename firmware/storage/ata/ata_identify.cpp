/*
 * Decodes the 512-byte answer to the IDENTIFY command into capacity, geometry, transfer modes and
 * text, and prints it. The constructor turns the bytes into 256 words once, and the accessors only
 * read those. An identity made without an answer holds zeros, from which follow 0 sectors, PIO
 * mode 0 and no DMA of either kind. `common_modes` narrows what `modes` finds to what the other
 * side can do as well.
 */
#include "storage/ata/ata_identify.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"
#include "base/char_class.h"
#include "kernel/print.h"

namespace zmx {
namespace {

enum Word : u8 {
  CONFIGURATION = 0,
  CYLINDERS = 1,
  HEADS = 3,
  SECTORS_PER_TRACK = 6,
  SERIAL_NUMBER = 10,
  FIRMWARE_REVISION = 23,
  MODEL_NUMBER = 27,
  MAX_MULTIPLE = 47,
  VALID_FIELDS = 53,
  SECTORS_LOW = 60,
  SECTORS_HIGH = 61,
  DMA_MODES = 63,
  PIO_MODES = 64,
  ULTRA_DMA_MODES = 88,
};
constexpr size_t SERIAL_NUMBER_WORDS = 10;
constexpr size_t FIRMWARE_REVISION_WORDS = 4;
constexpr size_t MODEL_NUMBER_WORDS = 20;

constexpr u16 TIMINGS_VALID = 0x2;  // Words 64-70.
constexpr u16 ULTRA_DMA_VALID = 0x4;

constexpr u16 PIO_MODE_3 = 0x1;
constexpr u16 PIO_MODE_4 = 0x2;
// The bits above these tell which mode is selected, not which are supported, so they are masked
// off before the highest is sought.
constexpr u32 DMA_MODE_BITS = 0x07;
constexpr u32 ULTRA_DMA_MODE_BITS = 0x7F;

constexpr u32 MOST_SECTORS = 1u << 28;  // What the commands can address.
constexpr size_t WORDS_PER_LINE = 8;

enum class Show { HEX, COUNT, NANOSECONDS };

struct Line {
  const char* label;
  u8 word;
  Show show = Show::HEX;
  u16 needs = 0;  // Of the valid fields.
};

constexpr Line LINES_BEFORE_SIZE[] = {
    {"capabilities 49", 49},
    {"capabilities 50", 50},
    {"multiple sector", 59},
};

constexpr Line LINES_AFTER_SIZE[] = {
    {"dma capability", DMA_MODES},
    {"pio modes", PIO_MODES, Show::HEX, TIMINGS_VALID},
    {"minimum dma cycle", 65, Show::NANOSECONDS, TIMINGS_VALID},
    {"recommended dma cycle", 66, Show::NANOSECONDS, TIMINGS_VALID},
    {"minimum PIO cycle", 67, Show::NANOSECONDS, TIMINGS_VALID},
    {"minimum PIO w/IORDY cycle", 68, Show::NANOSECONDS, TIMINGS_VALID},
    {"queue depth", 75, Show::COUNT},
    {"major version", 80},
    {"minor version", 81},
    {"command set support 82", 82},
    {"command set support 83", 83},
    {"command set support 84", 84},
    {"command set enable 85", 85},
    {"command set enable 86", 86},
    {"command set enable 87", 87},
    {"udma modes", ULTRA_DMA_MODES, Show::HEX, ULTRA_DMA_VALID},
    {"hardware reset result", 93},
};

// A line is left out unless all its `needs` bits are set in word 53, by which the device vouches
// for the word. With `needs` at 0 the test always passes.
void print_lines(std::span<const Line> lines, std::span<const u16> words) {
  for (const Line& line : lines) {
    if ((words[VALID_FIELDS] & line.needs) != line.needs) continue;
    if (line.show == Show::HEX) {
      printf("%s: 0x%04x\n", line.label, words[line.word]);
    } else {
      printf("%s: %u%s\n", line.label, words[line.word], line.show == Show::NANOSECONDS ? " ns" : "");
    }
  }
}

// The number of the highest bit that is set, or NONE.
int highest_mode(u32 bits) { return static_cast<int>(std::bit_width(bits)) - 1; }

// A word holds two characters, the first in its high byte.
char character(std::span<const u16> words, size_t index) {
  return static_cast<char>(index % 2 == 0 ? words[index / 2] >> 8 : words[index / 2]);
}

}  // namespace

AtaModes common_modes(const AtaModes& a, const AtaModes& b) {
  // The minimum also settles a missing kind: `NONE` is -1, below every mode, so it wins if either
  // side has it.
  return {std::min(a.pio, b.pio), std::min(a.dma, b.dma), std::min(a.ultra_dma, b.ultra_dma)};
}

void print_modes(const AtaModes& modes) {
  printf("PIO mode %d", modes.pio);
  if (modes.dma != AtaModes::NONE) printf(", DMA mode %d", modes.dma);
  if (modes.ultra_dma != AtaModes::NONE) printf(", UltraDMA mode %d", modes.ultra_dma);
  putchar('\n');
}

AtaIdentity::AtaIdentity(std::span<const u8, ATA_SECTOR_SIZE> answer) {
  // Numbers lie low byte first. Text does not, which is why `character` starts with the high byte.
  LittleEndianReader in(answer);
  for (u16& word : words_) word = in.U16();
}

u32 AtaIdentity::sectors() const {
  // Widened before the shift, so that bit 15 does not land in an int's sign bit. Words 0x0010
  // (high) and 0x0000 (low) give 0x00100000, or 1,048,576 sectors.
  return std::min(u32{words_[SECTORS_HIGH]} << 16 | words_[SECTORS_LOW], MOST_SECTORS);
}
u16 AtaIdentity::cylinders() const { return words_[CYLINDERS]; }
u8 AtaIdentity::heads() const { return static_cast<u8>(words_[HEADS]); }
u8 AtaIdentity::sectors_per_track() const { return static_cast<u8>(words_[SECTORS_PER_TRACK]); }

AtaModes AtaIdentity::modes() const {
  // Bits 0x07 have a width of 3 and give mode 2; no bits give -1, which is `NONE`.
  AtaModes modes{.dma = highest_mode(words_[DMA_MODES] & DMA_MODE_BITS),
                 .ultra_dma = highest_mode(words_[ULTRA_DMA_MODES] & ULTRA_DMA_MODE_BITS)};
  // A device that does not vouch for word 64, or sets neither bit there, stays at PIO mode 0. The
  // checks run upwards so that mode 4 replaces 3.
  const u16 pio_modes = (words_[VALID_FIELDS] & TIMINGS_VALID) != 0 ? words_[PIO_MODES] : 0;
  if ((pio_modes & PIO_MODE_3) != 0) modes.pio = 3;
  if ((pio_modes & PIO_MODE_4) != 0) modes.pio = 4;
  return modes;
}

// Devices pad with spaces or zeros, and on either side.
BoundedString<40> AtaIdentity::Text(size_t first_word, size_t word_count) const {
  BoundedString<40> text;
  // The length up to the last visible character. Spaces after the first letter are appended as
  // they come, since they may lie inside the text, and the trailing ones are cut at the end: "  AB
  // C  " becomes "AB C". The longest field, 20 words, just fills the 40 characters.
  size_t length = 0;
  for (size_t i = 2 * first_word; i < 2 * (first_word + word_count); ++i) {
    const char letter = character(words_, i);
    if (letter != ' ' && letter != '\0') {
      text.Append(letter);
      length = text.size();
    } else if (!text.empty()) {
      text.Append(' ');
    }
  }
  text.Truncate(length);
  return text;
}

void AtaIdentity::PrintWords() const {
  for (u32 first = 0; first < words_.size(); first += WORDS_PER_LINE) {
    const auto words = std::span(words_).subspan(first, WORDS_PER_LINE);
    // A full line takes 4 + 8 * 6 + 2 + 16 = 70 characters.
    BoundedString<80> line;
    line.Format("%3u:", first);
    for (const u16 word : words) line.AppendFormat(" %04xh", word);
    line.Append(" |");
    for (size_t i = 0; i < 2 * WORDS_PER_LINE; ++i)
      line.Append(isprint(character(words, i)) ? character(words, i) : '.');
    puts(line.c_str());
  }
}

void AtaIdentity::Print() const {
  puts("identify data:");
  PrintWords();
  printf("configuration: 0x%04x\n", words_[CONFIGURATION]);
  printf("serial number: %s\n", Text(SERIAL_NUMBER, SERIAL_NUMBER_WORDS).c_str());
  printf("firmware revision: %s\n", Text(FIRMWARE_REVISION, FIRMWARE_REVISION_WORDS).c_str());
  printf("model number: %s\n", Text(MODEL_NUMBER, MODEL_NUMBER_WORDS).c_str());
  printf("max MULTIPLE sectors: %u\n", static_cast<u8>(words_[MAX_MULTIPLE]));
  print_lines(LINES_BEFORE_SIZE, words_);
  printf("addressable sectors: %u\n", sectors());
  print_lines(LINES_AFTER_SIZE, words_);
}

}  // namespace zmx
