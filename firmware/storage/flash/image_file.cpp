/*
 * Finds a named entry by walking the image from its front, since an entry's length is the only way
 * to the next one. Each offset in the table is tried in turn: the file header gives the number of
 * entries, and an entry's header must pass its CRC before its length is used. Only the matching
 * body is read and checked, so damage in a body that was passed over goes unnoticed.
 */
#include "storage/flash/image_file.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "base/crc16.h"
#include "storage/flash/bffs.h"

namespace zmx {
namespace {

// The main area of the P3x parts, then that of the C3 parts.
constexpr std::array<u32, 2> IMAGE_OFFSETS = {0x40000, 0x20000};

constexpr u32 FILE_HEADER_SIZE = 112;
constexpr u32 ENTRY_COUNT_OFFSET = 107;

constexpr u32 ENTRY_HEADER_SIZE = 116;
constexpr u32 ENTRY_NAME_SIZE = 52;

constexpr u32 NOT_FOUND = 0;

// A header ends in a word whose low half is the CRC of everything before that half.
template <u32 SIZE>
bool read_header(u32 offset, std::array<u8, SIZE>& header) {
  // The CRC covers 110 of the file header's 112 bytes, yet it is compared with the whole last
  // word, so the upper half of that word must be zero as well.
  return bf_flash_read(header.data(), SIZE, offset) == SIZE &&
         crc16_update(CRC16_INITIAL, header.data(), SIZE - sizeof(u16)) ==
             load_be32(&header[SIZE - sizeof(u32)]);
}

bool body_is_intact(u32 offset, u32 length, u32 expected_crc) {
  std::array<u8, 256> piece;
  u16 crc = CRC16_INITIAL;
  for (u32 done = 0; done < length; done += piece.size()) {
    const u32 count = std::min<u32>(length - done, piece.size());
    if (bf_flash_read(piece.data(), count, offset + done) != count) return false;
    crc = crc16_update(crc, piece.data(), count);
  }
  return crc == expected_crc;
}

u32 find_at(u32 offset, std::string_view name, u32* size) {
  std::array<u8, FILE_HEADER_SIZE> file_header;
  if (!read_header<FILE_HEADER_SIZE>(offset, file_header)) return NOT_FOUND;
  offset += FILE_HEADER_SIZE;

  for (u32 left = file_header[ENTRY_COUNT_OFFSET]; left > 0; --left) {
    std::array<u8, ENTRY_HEADER_SIZE> header;
    if (!read_header<ENTRY_HEADER_SIZE>(offset, header)) return NOT_FOUND;
    BigEndianReader in(header);
    const std::string_view field = text_of(in.Bytes(ENTRY_NAME_SIZE));
    const u32 length = in.U32();
    const u32 crc = in.U32();

    const u32 body = offset + ENTRY_HEADER_SIZE;
    if (length > flash_size() - body) return NOT_FOUND;
    // The terminator must come right after the name, so "boot" does not match "boot2", and a name
    // that fills all 52 bytes never matches.
    if (field.find('\0') == name.size() && field.starts_with(name)) {
      if (!body_is_intact(body, length, crc)) return NOT_FOUND;
      *size = length;
      return body;
    }
    offset = body + length;
  }
  return NOT_FOUND;
}

}  // namespace

u32 image_find(const char* name, u32* size) {
  // The second offset is tried whether the first lacked the name or was damaged.
  for (const u32 offset : IMAGE_OFFSETS) {
    if (const u32 body = find_at(offset, name, size); body != NOT_FOUND) return body;
  }
  return NOT_FOUND;
}

}  // namespace zmx
