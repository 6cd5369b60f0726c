#include "manage/snmp/request.h"

#include "manage/snmp/agent.h"

namespace zmx {
namespace {

SnmpStatus snmp_mib_access(MibInstance object, VarAction action, snmp_value& value,
                           VarAccessFunction access) {
  switch (access(value, action, object.row->variable, object.index)) {
    case VAR_OK:
      return SNMP_NO_ERROR;
    case VAR_REFUSED:
      return SNMP_NO_SUCH_NAME;
    case VAR_OUT_OF_BOUNDS:
      return SNMP_BAD_VALUE;
    default:
      return SNMP_GEN_ERR;
  }
}

// A read that fails leaves the binding alone, for an error response repeats the request's.
SnmpStatus read(MibInstance object, snmp_varbind& binding, VarAccessFunction access) {
  snmp_value value;
  value.syntax = object.row->syntax;
  switch (object.row->variable) {
    case MibVar::tableIndex:
      value.number = object.index;
      break;
    case MibVar::sysObjectID:
      value.oid = ENTERPRISE_OID;
      break;
    case MibVar::sysUpTime:
      value.number = snmp_uptime();
      break;
    default:
      if (const SnmpStatus status = snmp_mib_access(object, VAR_GET, value, access); status != SNMP_NO_ERROR)
        return status;
  }
  binding = {object.Name(), value};
  return SNMP_NO_ERROR;
}

SnmpStatus snmp_get(snmp_varbind& binding, VarAccessFunction access) {
  const std::optional<MibInstance> object = snmp_mib_find(binding.name.view());
  return object && object->Exists() ? read(*object, binding, access) : SNMP_NO_SUCH_NAME;
}

// It passes over an object that cannot be read, so that one fault does not end a walk.
SnmpStatus snmp_getnext(snmp_varbind& binding, VarAccessFunction access) {
  for (auto object = snmp_mib_find_next(binding.name.view()); object;
       object = snmp_mib_find_next(object->Name().view())) {
    const SnmpStatus status = read(*object, binding, access);
    if (status == SNMP_NO_ERROR || status == SNMP_NO_SUCH_NAME) return status;
  }
  return SNMP_NO_SUCH_NAME;
}

// A request has one binding, so the variable's test and commit need not be two passes.
SnmpStatus snmp_set_phases(snmp_varbind& binding, VarAccessFunction access) {
  const std::optional<MibInstance> object = snmp_mib_find(binding.name.view());
  if (!object) return SNMP_NO_SUCH_NAME;
  if (binding.value.syntax != object->row->syntax) return SNMP_BAD_VALUE;
  if (!object->Exists() || object->row->access != MibAccess::READ_WRITE) return SNMP_NO_SUCH_NAME;
  return snmp_mib_access(*object, VAR_SET, binding.value, access);
}

SnmpStatus serve(u8 type, snmp_varbind& binding, VarAccessFunction access) {
  if (type == PDU_SET) return snmp_set_phases(binding, access);
  return type == PDU_GET ? snmp_get(binding, access) : snmp_getnext(binding, access);
}

}  // namespace

int snmp_process_request(snmp_pdu& pdu, VarAccessFunction access, BigEndianWriter& out) {
  if (pdu.type == PDU_TRAP) return SNMP_UNKNOWN_PDU;

  // A response, and a request that arrives with an error of its own, are sent back as they came.
  if (pdu.error_status == SNMP_TOO_BIG) {
    pdu.binding_count = 0;
    pdu.error_index = 0;
  } else if (pdu.error_status == SNMP_NO_ERROR && pdu.type != PDU_RESPONSE) {
    if (pdu.binding_count > 0) pdu.error_status = serve(pdu.type, pdu.bindings[0], access);
    pdu.error_index = pdu.error_status == SNMP_NO_ERROR ? 0 : 1;
  }
  pdu.type = PDU_RESPONSE;
  return snmp_build_message(pdu, out);
}

}  // namespace zmx
