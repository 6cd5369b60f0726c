/*
 * Converts between SNMP messages and snmp_pdu. Parsing unwraps the outer sequence, checks version
 * and community, and then reads the request fields and a single variable binding. Building goes
 * the other way with nested BerConstructed scopes, for responses as well as traps. Failures come
 * back as distinct codes, except that an oversized request is still accepted and marked in its
 * error status.
 */
#include "manage/snmp/message.h"

namespace zmx {
namespace {

// TOO_BIG keeps the request alive with an error status, while BAD makes the whole message
// malformed.
enum class Parsed { GOOD, TOO_BIG, BAD };

template <typename Number>
Parsed keep_number(std::optional<Number> number, snmp_value& value) {
  // Signed numbers are kept as their 32-bit pattern, so -1 is stored as 0xFFFFFFFF.
  value.number = static_cast<u32>(number.value_or(0));
  return number ? Parsed::GOOD : Parsed::BAD;
}

Parsed parse_value(BigEndianReader& in, snmp_value& value) {
  // The header is read through a copy, so `in` still stands at the tag when a typed parser below
  // takes the whole item.
  BigEndianReader ahead = in;
  const std::optional<BerItem> item = ber_parse_header(ahead);
  if (!item) return Parsed::BAD;

  value.syntax = item->tag;
  switch (item->tag) {
    case BER_INTEGER:
      return keep_number(ber_parse_int(in), value);
    case BER_TIME_TICKS:
      return keep_number(ber_parse_unsigned(in, BER_TIME_TICKS), value);
    case BER_OCTET_STRING:
      return value.octets.Assign(text_of(item->content)) ? Parsed::GOOD : Parsed::TOO_BIG;
    case BER_NULL:
      return Parsed::GOOD;
    // Other types, such as counters or object names, are refused as values in a request, although
    // build_value can send them.
    default:
      return Parsed::BAD;
  }
}

Parsed snmp_parse_varbind(BigEndianReader& list, snmp_varbind& binding) {
  std::optional<BigEndianReader> in = ber_parse_sequence(list);
  if (!in) return Parsed::BAD;
  const std::optional<Oid> name = ber_parse_oid(*in);
  if (!name) return Parsed::BAD;
  binding.name = *name;
  return parse_value(*in, binding.value);
}

bool parse_pdu(BigEndianReader in, snmp_pdu& pdu) {
  for (s32* field : {&pdu.request_id, &pdu.error_status, &pdu.error_index}) {
    const std::optional<s32> number = ber_parse_int(in);
    if (!number) return false;
    *field = *number;
  }
  std::optional<BigEndianReader> list = ber_parse_sequence(in);
  if (!list) return false;
  // An empty list is valid and leaves the bindings untouched.
  if (list->Remaining() == 0) return true;

  const Parsed first = snmp_parse_varbind(*list, pdu.bindings[0]);
  pdu.binding_count = 1;
  // Only one binding is kept. If more follow, or its string does not fit, the request still counts
  // as parsed but carries SNMP_TOO_BIG.
  if (first == Parsed::TOO_BIG || list->Remaining() > 0) pdu.error_status = SNMP_TOO_BIG;
  return first != Parsed::BAD;
}

bool build_value(BigEndianWriter& out, const snmp_value& value) {
  switch (value.syntax) {
    case BER_INTEGER:
      ber_build_int(out, value.syntax, value.integer());
      return true;
    case BER_COUNTER32:
    case BER_GAUGE32:
    case BER_TIME_TICKS:
    case BER_UINTEGER32:
      ber_build_unsigned(out, value.syntax, value.number);
      return true;
    case BER_OCTET_STRING:
    case BER_IP_ADDRESS:
      ber_build_string(out, value.syntax, bytes_of(value.octets.view()));
      return true;
    case BER_NULL:
    case BER_NO_SUCH_OBJECT:
    case BER_NO_SUCH_INSTANCE:
    case BER_END_OF_MIB_VIEW:
      ber_build_null(out, value.syntax);
      return true;
    case BER_OID:
      return ber_build_oid(out, value.syntax, value.oid);
    default:
      return false;
  }
}

bool build_bindings(BigEndianWriter& out, const snmp_pdu& pdu) {
  // The list's length is filled in when the function returns, after each pair has completed its
  // own at the end of its pass through the loop.
  const BerConstructed list(out, BER_SEQUENCE);
  for (const snmp_varbind& binding : std::span(pdu.bindings).first(pdu.binding_count)) {
    const BerConstructed pair(out, BER_SEQUENCE);
    if (!ber_build_oid(out, BER_OID, binding.name.view()) || !build_value(out, binding.value)) return false;
  }
  return true;
}

bool build_trap_fields(BigEndianWriter& out, const snmp_pdu& pdu) {
  if (!ber_build_oid(out, BER_OID, pdu.enterprise)) return false;
  // The address is sent as four bytes, highest first, whatever the byte order of the processor.
  std::array<u8, sizeof(in_addr)> address;
  store_be32(address.data(), pdu.agent_address);
  ber_build_string(out, BER_IP_ADDRESS, address);
  ber_build_int(out, BER_INTEGER, pdu.generic_trap);
  ber_build_int(out, BER_INTEGER, pdu.specific_trap);
  ber_build_unsigned(out, BER_TIME_TICKS, pdu.time_stamp);
  return true;
}

void build_request_fields(BigEndianWriter& out, const snmp_pdu& pdu) {
  // An error field still at -1 goes out as 0.
  constexpr s32 NOT_SET = -1;
  ber_build_int(out, BER_INTEGER, pdu.request_id);
  for (const s32 field : {pdu.error_status, pdu.error_index})
    ber_build_int(out, BER_INTEGER, field == NOT_SET ? 0 : field);
}

bool build_pdu(BigEndianWriter& out, const snmp_pdu& pdu) {
  const BerConstructed body(out, pdu.type);
  if (pdu.type != PDU_TRAP) {
    build_request_fields(out, pdu);
  } else if (!build_trap_fields(out, pdu)) {
    return false;
  }
  // The builders do not report a lack of room themselves, so Ok() is asked once, after the last
  // binding.
  return build_bindings(out, pdu) && out.Ok();
}

}  // namespace

int snmp_parse_message(std::span<const u8> datagram, s32 accepted_version, snmp_pdu& pdu) {
  BigEndianReader whole(datagram);
  std::optional<BigEndianReader> in = ber_parse_sequence(whole);
  if (!in) return SNMP_MALFORMED;

  const std::optional<s32> version = ber_parse_int(*in);
  const std::optional<std::string_view> community = ber_parse_string(*in);
  // A community too long for its field makes the message malformed. This is decided before the
  // version is compared, so such a message never yields SNMP_WRONG_VERSION.
  if (!version || !community || !pdu.community.Assign(*community)) return SNMP_MALFORMED;
  if (accepted_version != SNMP_ANY_VERSION && *version != accepted_version) return SNMP_WRONG_VERSION;
  pdu.version = *version;

  const std::optional<BerItem> body = ber_parse_header(*in);
  if (!body) return SNMP_MALFORMED;
  // Only types from PDU_GET to PDU_SET are accepted. A trap lies above that range and is refused
  // here, though snmp_build_message can build one.
  if (body->tag < PDU_GET || body->tag > PDU_SET) return SNMP_UNKNOWN_PDU;
  pdu.type = body->tag;
  return parse_pdu(BigEndianReader(body->content), pdu) ? 0 : SNMP_MALFORMED;
}

// The writer is checked after each part so that the code returned names the first one that did not
// fit. On failure the output may already hold part of a message and must not be sent.
int snmp_build_message(const snmp_pdu& pdu, BigEndianWriter& out) {
  if (pdu.type < PDU_GET || pdu.type > PDU_TRAP) return SNMP_UNKNOWN_PDU;
  if (pdu.type == PDU_TRAP && pdu.version != SNMP_VERSION_1) return SNMP_TRAP_OF_OTHER_VERSION;

  const BerConstructed message(out, BER_SEQUENCE);
  if (!out.Ok()) return SNMP_NO_ROOM_FOR_HEADER;
  ber_build_int(out, BER_INTEGER, pdu.version);
  if (!out.Ok()) return SNMP_NO_ROOM_FOR_VERSION;
  ber_build_string(out, BER_OCTET_STRING, bytes_of(pdu.community.view()));
  if (!out.Ok()) return SNMP_NO_ROOM_FOR_COMMUNITY;
  return build_pdu(out, pdu) ? 0 : SNMP_PDU_NOT_ENCODED;
}

}  // namespace zmx
