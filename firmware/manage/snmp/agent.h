// The SNMPv1 agent: its endpoint, its communities and its thread "SNMP_AGNT". It is opened once, at start-up,
// and what it is opened with never changes, so any thread may ask for that.
#pragma once

#include "manage/snmp/var_proxy.h"

namespace zmx {

// The start-up step SAGT.
void snmp_start();

// Opens the agent on the first network and starts its thread. 0, or non-zero and then no thread runs.
// Of a community the first 15 characters count.
int snmp_agent_start(VarAccessFunction access, const char* read_community, const char* write_community);

// 0 or 1. The address "0.0.0.0" stands for that of the first network.
int snmp_agent_open(VarAccessFunction access, const char* read_community, const char* write_community,
                    u16 port, const char* local_address);

// Waits for one message and answers it, unless it is refused: that is silent. The length of the response, or
// what went wrong.
int snmp_serve_request();

// Nothing before the agent is opened.
std::optional<in_addr> snmp_agent_address();

// Hundredths of a second since then, on the time base: setting the clock does not move it.
u32 snmp_uptime();

}  // namespace zmx
