// The stack as a whole: its start, its thread "net", and the addresses that its units are running with.
#pragma once

#include "net/address.h"

namespace zmx {

// Returns holding the stack lock, so that the caller can attach the units before anything runs; `net_start`
// takes the token and lets go. The buffers lie in [lowest, highest), or anywhere when that range is empty.
int net_init(u32 max_interfaces, u32 buffer_count, u32 lowest, u32 highest);
void net_start(int priority, int token);

void set_gateway(in_addr gateway);

// In place of a unit's number: the default interface.
inline constexpr int DEFAULT_UNIT = -1;

// Either pointer may be null. For a unit that did not start it prints a line and stores nothing. Takes no
// lock.
void get_address(in_addr* address, in_addr* netmask, int unit);

// Zeros for a unit that did not start.
MacAddress get_mac_address(int unit);

}  // namespace zmx
