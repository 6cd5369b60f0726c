// SNMPv1 messages (RFC 1157), to and from their bytes. No state, and no I/O.
#pragma once

#include "base/bounded_string.h"
#include "manage/snmp/ber.h"
#include "net/address.h"

namespace zmx {

inline constexpr s32 SNMP_VERSION_1 = 0;
inline constexpr s32 SNMP_ANY_VERSION = -1;
inline constexpr size_t SNMP_MAX_MESSAGE = 1024;

enum PduType : u8 { PDU_GET = 0xA0, PDU_GET_NEXT, PDU_RESPONSE, PDU_SET, PDU_TRAP };

enum SnmpStatus : s32 {
  SNMP_NO_ERROR = 0,
  SNMP_TOO_BIG = 1,
  SNMP_NO_SUCH_NAME = 2,
  SNMP_BAD_VALUE = 3,
  SNMP_GEN_ERR = 5,
};

// Why a message is dropped, or cannot be made.
enum SnmpFailure : int {
  SNMP_MALFORMED = -1,
  SNMP_TRAP_OF_OTHER_VERSION = -2,
  SNMP_UNKNOWN_PDU = -3,
  SNMP_NO_ROOM_FOR_HEADER = -4,
  SNMP_NO_ROOM_FOR_VERSION = -5,
  SNMP_NO_ROOM_FOR_COMMUNITY = -6,
  SNMP_PDU_NOT_ENCODED = -7,
  SNMP_WRONG_COMMUNITY = -13,
  SNMP_WRONG_VERSION = -14,
};

using WireCommunity = BoundedString<15>;

// The syntax says which of the fields holds it.
struct snmp_value {
  s32 integer() const { return static_cast<s32>(number); }

  u8 syntax = BER_NULL;
  u32 number = 0;
  BoundedString<256> octets;
  OidView oid;
};

struct snmp_varbind {
  Oid name;
  snmp_value value;
};

struct snmp_pdu {
  static constexpr size_t MAX_BINDINGS = 3;

  s32 version = SNMP_VERSION_1;
  WireCommunity community;
  u8 type = 0;

  // Of a request or a response.
  s32 request_id = 0;
  s32 error_status = SNMP_NO_ERROR;
  s32 error_index = 0;

  // Of a trap.
  OidView enterprise;
  in_addr agent_address = ADDRESS_ANY;
  s32 generic_trap = 0;
  s32 specific_trap = 0;
  u32 time_stamp = 0;

  std::array<snmp_varbind, MAX_BINDINGS> bindings;
  size_t binding_count = 0;
};

// Reads a request or a response into a fresh record: 0, or an SnmpFailure. It keeps one binding; a second
// one, or too long a value, makes the status tooBig.
int snmp_parse_message(std::span<const u8> datagram, s32 accepted_version, snmp_pdu& pdu);

// 0, or an SnmpFailure.
int snmp_build_message(const snmp_pdu& pdu, BigEndianWriter& out);

}  // namespace zmx
