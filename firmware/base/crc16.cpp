#include "base/crc16.h"

#include <array>
#include <span>

namespace zmx {
namespace {

constexpr u16 POLYNOMIAL = 0x1021;

constexpr std::array<u16, 256> TABLE = [] {
  std::array<u16, 256> table{};
  for (u32 index = 0; index < table.size(); ++index) {
    u32 crc = index << 8;
    for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ ((crc & 0x8000) != 0 ? POLYNOMIAL : 0);
    table[index] = static_cast<u16>(crc);
  }
  return table;
}();

}  // namespace

u16 crc16_update(u16 crc, const void* data, size_t length) {
  for (const u8 byte : std::span(static_cast<const u8*>(data), length))
    crc = static_cast<u16>(TABLE[crc >> 8] ^ (crc << 8 | byte));
  return crc;
}

}  // namespace zmx
