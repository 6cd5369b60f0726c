/*
 * Lays out the two things a boot flash holds: an image file of named entries, and a store of
 * settings at the very end. An image file is built whole in memory, each header sealed with a
 * checksum, and then copied to its offset. Settings are appended one by one to the active of two
 * blocks, which is found, and if need be activated, at each write. Free space is recognised by its
 * erased bytes, so the settings area must be erased before its first use.
 */
#include "sim/frame/flash_contents.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace sim {
namespace {

constexpr u8 ERASED = 0xFF;

constexpr size_t IMAGE_ID_OFFSET = 62;
constexpr std::string_view IMAGE_ID = "ZMX300";
constexpr size_t ENTRY_COUNT_OFFSET = 107;
constexpr size_t ENTRY_NAME_SIZE = 52;
constexpr size_t ENTRY_FIELDS_SIZE = 112;

constexpr size_t SETTINGS_BLOCK_SIZE = 0x40000;
constexpr size_t BLOCK_HEADER_SIZE = 4;
constexpr size_t RECORD_HEADER_SIZE = 6;
constexpr size_t RECORD_SIZE_OFFSET = 4;
constexpr u8 BLOCK_ACTIVE = 0xF9;
constexpr u8 BLOCK_ACTIVATED_DIRECTLY = 0x01;
constexpr u8 RECORD_HEADER_TORN = 0x7F;
constexpr u8 RECORD_VALID = 0x1F;

// The remainder of a long division, with the message's bits entering at the low end.
u16 image_crc(ByteView bytes) {
  u32 remainder = 0xFFFF;
  for (const u8 byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      remainder = remainder << 1 | (byte >> bit & 1);
      // The bit that was shifted out at the top decides; the XOR clears it again, so the remainder
      // stays within 16 bits.
      if (remainder & 0x10000) remainder ^= 0x11021;
    }
  }
  return static_cast<u16>(remainder);
}

void append(Bytes& bytes, ByteView more) { std::ranges::copy(more, std::back_inserter(bytes)); }

void append_sealed(Bytes& file, Bytes header) {
  // Two zero bytes come first and are covered by the checksum that follows them. The header is
  // taken by value, so the caller's stays unsealed.
  append_be(header, 2, 0);
  append_be(header, 2, image_crc(header));
  append(file, header);
}

std::span<u8> settings_area(const Store& flash) { return flash.bytes().last(2 * SETTINGS_BLOCK_SIZE); }

// The second block wins whenever it is marked active. Otherwise it is the first, which is marked
// here if it is still erased, so even looking for the block can write to the flash.
std::span<u8> active_settings_block(const Store& flash) {
  const std::span<u8> first = settings_area(flash).first(SETTINGS_BLOCK_SIZE);
  const std::span<u8> second = settings_area(flash).last(SETTINGS_BLOCK_SIZE);
  if (second[0] == BLOCK_ACTIVE) return second;
  if (first[0] == ERASED) {
    first[0] = BLOCK_ACTIVE;
    first[1] = BLOCK_ACTIVATED_DIRECTLY;
  }
  return first;
}

}  // namespace

Bytes make_image_file(const std::vector<ImageEntry>& entries) {
  Bytes header(ENTRY_COUNT_OFFSET);
  std::ranges::copy(IMAGE_ID, header.begin() + IMAGE_ID_OFFSET);
  // The count takes one byte directly after the 107 before it, which makes the sealed header 112
  // bytes long.
  append_be(header, 1, static_cast<u32>(entries.size()));
  Bytes file;
  append_sealed(file, header);

  for (const ImageEntry& entry : entries) {
    Bytes fields(entry.name.begin(), entry.name.end());
    // Pads a short name with zeros and cuts a long one at 52 bytes. With size, checksum, filling
    // and seal, each entry's header takes 116 bytes.
    fields.resize(ENTRY_NAME_SIZE);
    append_be(fields, 4, static_cast<u32>(entry.body.size()));
    append_be(fields, 4, image_crc(entry.body));
    fields.resize(ENTRY_FIELDS_SIZE);
    append_sealed(file, fields);
    append(file, entry.body);
  }
  return file;
}

void write_image_file(const Store& flash, const std::vector<ImageEntry>& entries, size_t offset) {
  const Bytes file = make_image_file(entries);
  // The file must fit between the offset and the end of the flash, as subspan requires.
  std::ranges::copy(file, flash.bytes().subspan(offset, file.size()).begin());
}

Bytes fpga_bit_stream() {
  constexpr u32 SYNC_WORD = 0xAA995566;
  constexpr u32 WRITE_COMMAND = 0x30008001;
  constexpr u32 RESET_CRC = 0x07;
  constexpr u32 DESYNCHRONISE = 0x0D;
  constexpr u32 WRITE_FRAME_DATA = 0x30004000;
  constexpr u32 FRAME_WORDS = 1024;

  Bytes stream;
  // The last word carries the number of data words in its low bits, so the loop below has to write
  // just that many.
  for (const u32 word : {~0u, ~0u, SYNC_WORD, WRITE_COMMAND, RESET_CRC, WRITE_FRAME_DATA | FRAME_WORDS})
    append_be(stream, 4, word);
  // Stretches of logic between stretches of nothing, some longer than one run can code.
  for (u32 i = 0; i < FRAME_WORDS; ++i) append_be(stream, 4, i % 128 < 48 ? i * 0x9E3779B1 : 0);
  for (const u32 word : {WRITE_COMMAND, DESYNCHRONISE}) append_be(stream, 4, word);
  return stream;
}

// Five zeros become 0, 0, 3, and a lone byte stands for itself. A run of 300 is split into 257 and
// 43, coded with the counts 255 and 41. A pair still needs its count, which is 0.
Bytes run_length_code(ByteView bytes) {
  constexpr size_t LONGEST_RUN = 2 + 255;
  Bytes coded;
  for (size_t at = 0, run = 0; at < bytes.size(); at += run) {
    run = 1;
    while (at + run < bytes.size() && run < LONGEST_RUN && bytes[at + run] == bytes[at]) ++run;
    coded.push_back(bytes[at]);
    if (run == 1) continue;
    coded.push_back(bytes[at]);
    coded.push_back(static_cast<u8>(run - 2));
  }
  return coded;
}

void write_setting(const Store& flash, u16 id, ByteView data) {
  Bytes record = {RECORD_VALID, 0};
  append_be(record, 2, id);
  append_be(record, 2, static_cast<u32>(data.size()));
  append(record, data);
  // The sum of id, size and data, modulo 256. It leaves out the first two bytes, which are the
  // state and the sum itself.
  record[1] = static_cast<u8>(std::accumulate(record.begin() + 2, record.end(), 0u));

  const std::span<u8> block = active_settings_block(flash);
  size_t at = BLOCK_HEADER_SIZE;
  // Steps from record to record until one starts with an erased byte. A record with 36 bytes of
  // data at 4 puts the next at 46. One marked as torn counts as a bare header, and its size field
  // is not used.
  while (at + record.size() <= block.size() && block[at] != ERASED)
    at += RECORD_HEADER_SIZE +
          (block[at] == RECORD_HEADER_TORN ? 0 : load_be(&block[at + RECORD_SIZE_OFFSET], 2));
  if (at + record.size() > block.size()) throw std::runtime_error("the settings block is full");
  std::ranges::copy(record, block.subspan(at).begin());
}

// Clears both blocks, so the next write_setting starts again in the first one.
void erase_settings(const Store& flash) { std::ranges::fill(settings_area(flash), ERASED); }

}  // namespace sim
