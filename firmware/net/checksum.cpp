#include "net/checksum.h"

#include "base/bytes.h"

namespace zmx {

u16 in_cksum(std::span<const u8> bytes, u32 sum) {
  // Four bytes at a time: the carries collect in the upper half and are folded in at the end.
  u64 total = sum;
  const u8* next = bytes.data();
  size_t left = bytes.size();
  for (; left >= sizeof(u32); left -= sizeof(u32), next += sizeof(u32)) total += load_be32(next);
  for (size_t i = 0; i < left; ++i) total += i % 2 == 0 ? u32{next[i]} << 8 : next[i];
  while (total > 0xFFFF) total = (total & 0xFFFF) + (total >> 16);
  return static_cast<u16>(total);
}

void set_checksum(std::span<u8> bytes, size_t field_offset, u32 sum) {
  u8* field = bytes.subspan(field_offset, sizeof(u16)).data();
  store_be16(field, 0);
  store_be16(field, static_cast<u16>(~in_cksum(bytes, sum)));
}

}  // namespace zmx
