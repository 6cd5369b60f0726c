/*
 * Reads and writes the BER items that SNMP messages consist of. The parsers take a tag, a length
 * and the content from a reader; a bad length or sub-identifier only marks the reader as failed,
 * and the public functions turn that into an empty result. The builders write the shortest length
 * form when the size is known beforehand, while BerConstructed reserves a fixed header and fills
 * it in once its content has been written.
 */
#include "manage/snmp/ber.h"

#include <limits>

namespace zmx {
namespace {

constexpr u8 HIGH_TAG_NUMBER = 0x1F;
constexpr u8 LONG_FORM = 0x80;  // Plus the number of length bytes.
// Tag, length-form byte and two length bytes: exactly what ber_build_header writes into the space
// reserved by BerConstructed.
constexpr size_t HEADER_SIZE = 4;

// A sub-identifier is written in groups of seven bits.
constexpr u32 GROUP_BITS = 7;
constexpr u8 GROUP_MASK = 0x7F;
constexpr u8 MORE_GROUPS = 0x80;

// The first two share one number.
constexpr u32 ARCS_PER_ROOT = 40;
constexpr u32 LAST_ROOT = 2;

constexpr u32 LARGEST = std::numeric_limits<u32>::max();

// Joins bytes with the highest first. The starting value supplies the bits above them, which is
// how ber_parse_int extends the sign.
u32 fold(std::span<const u8> bytes, u32 value = 0) {
  for (const u8 byte : bytes) value = value << 8 | byte;
  return value;
}

u32 parse_length(BigEndianReader& in) {
  const u8 first = in.U8();
  if (first < LONG_FORM) return first;
  const size_t count = first - LONG_FORM;
  // 0x82 0x01 0x2C means two length bytes and a length of 300. A count of 0 would be the
  // indefinite form, and more than four bytes do not fit; both fail the reader, which the caller
  // finds through Ok().
  if (count == 0 || count > sizeof(u32)) in.Fail();
  return fold(in.Bytes(count));
}

std::optional<std::span<const u8>> parse_content(BigEndianReader& in, u8 tag) {
  const std::optional<BerItem> item = ber_parse_header(in);
  if (!item || item->tag != tag) return std::nullopt;
  return item->content;
}

// One that overflowed would be taken for the name of another object.
u32 parse_sub_identifier(BigEndianReader& in) {
  u32 value = 0;
  u8 group = 0;
  do {
    // Tested before the shift, while the top seven bits can still be seen: any value above
    // 0x1FFFFFF would lose some of them.
    if (value > LARGEST >> GROUP_BITS) in.Fail();
    group = in.U8();
    value = value << GROUP_BITS | (group & GROUP_MASK);
  } while ((group & MORE_GROUPS) != 0);
  return value;
}

// Up to 127 the length is its own byte, up to 255 it follows a 0x81, and beyond that the two-byte
// form is used. A length of 200 gives 0x81 0xC8.
void build_short_header(BigEndianWriter& out, u8 tag, size_t length) {
  if (length > 0xFF) return ber_build_header(out, tag, static_cast<u16>(length));
  out.U8(tag);
  if (length >= LONG_FORM) out.U8(LONG_FORM + 1);
  out.U8(static_cast<u8>(length));
}

// In the fewest bytes of two's complement.
void build_number(BigEndianWriter& out, u8 tag, s64 value) {
  const auto magnitude = static_cast<u32>(value < 0 ? ~value : value);
  // The extra 1 leaves room for the sign bit: 127 takes one byte, 128 takes two (00 80), and -128,
  // whose complement is 127, takes one. An unsigned value with its top bit set takes five.
  size_t count = static_cast<size_t>(std::bit_width(magnitude)) / 8 + 1;
  build_short_header(out, tag, count);
  while (count-- > 0) out.U8(static_cast<u8>(value >> 8 * count));
}

// Setting the lowest bit gives 0 one group instead of none. 127 needs one group and 128 two.
u32 group_count(u32 sub_identifier) {
  return (static_cast<u32>(std::bit_width(sub_identifier | 1)) + GROUP_BITS - 1) / GROUP_BITS;
}

// The highest group goes first, and all but the last carry the continuation bit: 300 becomes 0x82
// 0x2C.
void build_sub_identifier(BigEndianWriter& out, u32 value) {
  for (u32 group = group_count(value) - 1; group > 0; --group)
    out.U8(static_cast<u8>(value >> GROUP_BITS * group | MORE_GROUPS));
  out.U8(value & GROUP_MASK);
}

}  // namespace

std::optional<BerItem> ber_parse_header(BigEndianReader& in) {
  const u8 tag = in.U8();
  const std::span<const u8> content = in.Bytes(parse_length(in));
  // A tag number of all ones announces further tag bytes, which are not supported.
  if (!in.Ok() || (tag & HIGH_TAG_NUMBER) == HIGH_TAG_NUMBER) return std::nullopt;
  return BerItem{tag, content};
}

std::optional<BigEndianReader> ber_parse_sequence(BigEndianReader& in) {
  const auto content = parse_content(in, BER_SEQUENCE);
  if (!content) return std::nullopt;
  return BigEndianReader(*content);
}

std::optional<s32> ber_parse_int(BigEndianReader& in) {
  const auto content = parse_content(in, BER_INTEGER);
  if (!content || content->empty() || content->size() > sizeof(s32)) return std::nullopt;
  const bool negative = static_cast<s8>(content->front()) < 0;
  // Negative numbers start from all ones, so the bytes FF 7F become 0xFFFFFF7F, which is -129.
  return static_cast<s32>(fold(*content, negative ? LARGEST : 0));
}

std::optional<u32> ber_parse_unsigned(BigEndianReader& in, u8 tag) {
  const auto content = parse_content(in, tag);
  if (!content || content->empty()) return std::nullopt;
  // A value with its top bit set is sent with a leading zero byte to keep it positive, so five
  // bytes are accepted if the first is 0.
  const size_t padding = content->front() == 0 ? 1 : 0;
  if (content->size() > sizeof(u32) + padding) return std::nullopt;
  return fold(*content);
}

std::optional<std::string_view> ber_parse_string(BigEndianReader& in) {
  const auto content = parse_content(in, BER_OCTET_STRING);
  if (!content) return std::nullopt;
  return text_of(*content);
}

std::optional<Oid> ber_parse_oid(BigEndianReader& in) {
  const auto content = parse_content(in, BER_OID);
  if (!content) return std::nullopt;
  BigEndianReader groups(*content);

  Oid name;
  const u32 pair = content->empty() ? 0 : parse_sub_identifier(groups);
  // The first two arcs are packed as root * 40 + arc. 43 gives 1.3; 1079 gives 2.999, because the
  // root stops at 2 and the rest goes to the arc.
  const u32 root = std::min(pair / ARCS_PER_ROOT, LAST_ROOT);
  name.Append(root);
  name.Append(pair - root * ARCS_PER_ROOT);
  while (groups.Remaining() > 0) {
    // Append refuses a part beyond the capacity, and then the whole name is refused rather than
    // cut short.
    if (!name.Append(parse_sub_identifier(groups))) return std::nullopt;
  }
  if (!groups.Ok()) return std::nullopt;
  return name;
}

void ber_build_header(BigEndianWriter& out, u8 tag, u16 length) { out.U8(tag).U8(LONG_FORM + 2).U16(length); }

void ber_build_int(BigEndianWriter& out, u8 tag, s32 value) { build_number(out, tag, value); }
void ber_build_unsigned(BigEndianWriter& out, u8 tag, u32 value) { build_number(out, tag, value); }

void ber_build_string(BigEndianWriter& out, u8 tag, std::span<const u8> bytes) {
  build_short_header(out, tag, bytes.size());
  out.Bytes(bytes);
}

void ber_build_null(BigEndianWriter& out, u8 tag) { build_short_header(out, tag, 0); }

// The name is checked before anything is written, so on false the writer is untouched. The length
// stands ahead of the content, so the groups are counted in a first pass and written in a second.
// Missing leading arcs count as 0.
bool ber_build_oid(BigEndianWriter& out, u8 tag, OidView name) {
  const u32 root = name.empty() ? 0 : name[0];
  const u32 arc = name.size() < 2 ? 0 : name[1];
  const u32 last_arc = root == LAST_ROOT ? LARGEST - LAST_ROOT * ARCS_PER_ROOT : ARCS_PER_ROOT;
  if (name.size() > Oid::CAPACITY || root > LAST_ROOT || arc > last_arc) return false;

  const u32 pair = root * ARCS_PER_ROOT + arc;
  const OidView rest = name.subspan(std::min<size_t>(name.size(), 2));
  size_t length = group_count(pair);
  for (const u32 part : rest) length += group_count(part);

  build_short_header(out, tag, length);
  build_sub_identifier(out, pair);
  for (const u32 part : rest) build_sub_identifier(out, part);
  return true;
}

BerConstructed::BerConstructed(BigEndianWriter& out, u8 tag)
    : out_(out), header_(out.Reserve(HEADER_SIZE)), start_(out.Position()), tag_(tag) {}

// Runs on early returns too. Nested items are completed from the inside out as their scopes end,
// and the content may not exceed the 65,535 bytes that two length bytes can express.
BerConstructed::~BerConstructed() {
  ber_build_header(header_, tag_, static_cast<u16>(out_.Position() - start_));
}

}  // namespace zmx
