// As much of the Basic Encoding Rules (X.690) as SNMP needs: one-byte tags and definite lengths. No state.
#pragma once

#include <optional>

#include "base/bytes.h"
#include "base/scope_guard.h"
#include "manage/snmp/oid.h"

namespace zmx {

enum BerTag : u8 {
  BER_INTEGER = 0x02,
  BER_OCTET_STRING = 0x04,
  BER_NULL = 0x05,
  BER_OID = 0x06,
  BER_SEQUENCE = 0x30,
  BER_IP_ADDRESS = 0x40,
  BER_COUNTER32 = 0x41,
  BER_GAUGE32 = 0x42,
  BER_TIME_TICKS = 0x43,
  BER_UINTEGER32 = 0x47,
  BER_NO_SUCH_OBJECT = 0x80,
  BER_NO_SUCH_INSTANCE = 0x81,
  BER_END_OF_MIB_VIEW = 0x82,
};

struct BerItem {
  u8 tag;
  std::span<const u8> content;
};

// Each takes one whole item from the reader, and gives nothing when it is malformed or of another type.
std::optional<BerItem> ber_parse_header(BigEndianReader& in);
std::optional<BigEndianReader> ber_parse_sequence(BigEndianReader& in);
std::optional<s32> ber_parse_int(BigEndianReader& in);
std::optional<u32> ber_parse_unsigned(BigEndianReader& in, u8 tag);
std::optional<std::string_view> ber_parse_string(BigEndianReader& in);
std::optional<Oid> ber_parse_oid(BigEndianReader& in);

// What does not fit shows in the writer's `Ok()`. The header's length always takes two bytes.
void ber_build_header(BigEndianWriter& out, u8 tag, u16 length);
void ber_build_int(BigEndianWriter& out, u8 tag, s32 value);
void ber_build_unsigned(BigEndianWriter& out, u8 tag, u32 value);
void ber_build_string(BigEndianWriter& out, u8 tag, std::span<const u8> bytes);
void ber_build_null(BigEndianWriter& out, u8 tag);

// False for a name that has no encoding.
[[nodiscard]] bool ber_build_oid(BigEndianWriter& out, u8 tag, OidView name);

// A constructed item, whose content is whatever is written during its scope.
class [[nodiscard]] BerConstructed : Pinned {
 public:
  BerConstructed(BigEndianWriter& out, u8 tag);
  ~BerConstructed();

 private:
  BigEndianWriter& out_;
  BigEndianWriter header_;
  size_t start_;
  u8 tag_;
};

}  // namespace zmx
