// Answers one request from the MIB. It does no I/O; the variables run in the caller's thread.
#pragma once

#include "manage/snmp/var_proxy.h"

namespace zmx {

// Turns the request into its response, and writes that. 0, or an SnmpFailure.
int snmp_process_request(snmp_pdu& pdu, VarAccessFunction access, BigEndianWriter& out);

}  // namespace zmx
