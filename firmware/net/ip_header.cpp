/*
 * Converts an IPv4 header between its bytes and an IpHeader, whose lengths are in bytes while the
 * wire counts 32-bit words.
 */
#include "net/ip_header.h"

#include "base/bytes.h"
#include "net/checksum.h"

namespace zmx {
namespace {

constexpr size_t CHECKSUM_OFFSET = 10;

}  // namespace

IpHeader IpHeader::Read(std::span<const u8> packet) {
  BigEndianReader in(packet);
  const u8 first = in.U8();
  // A first byte of 0x45 gives version 4 and length 5 * 4 = 20. Braced initialisers run left to
  // right, so these reads must keep wire order.
  IpHeader header{.version = static_cast<u8>(first >> 4),
                  .header_length = static_cast<u8>((first & 0x0F) * sizeof(u32)),
                  .type_of_service = in.U8(),
                  .total_length = in.U16(),
                  .identification = in.U16(),
                  .fragment = in.U16(),
                  .time_to_live = in.U8(),
                  .protocol = in.U8()};
  in.Skip(sizeof(u16));  // The checksum.
  header.source = in.U32();
  header.destination = in.U32();
  return header;
}

void IpHeader::Write(std::span<u8> packet) const {
  BigEndianWriter out(packet);
  out.U8(IP_VERSION << 4 | IP_HEADER_SIZE / sizeof(u32)).U8(type_of_service).U16(total_length);
  // The checksum field goes out as 0 because the sum covers it too.
  out.U16(identification).U16(fragment).U8(time_to_live).U8(protocol).U16(0).U32(source).U32(destination);
  set_checksum(out.Written(), CHECKSUM_OFFSET);
}

}  // namespace zmx
