// IGMP version 2: announces the multicast groups that UDP endpoints join. Under the stack lock.
#pragma once

#include "net/address.h"
#include "net/mbuf.h"

namespace zmx {

struct ether_softc;

// In its unit's list from the join to the leave.
struct Membership : TIntrusiveNode<> {
  in_addr group = ADDRESS_ANY;
  ether_softc* unit = nullptr;
  bool report_pending = false;
  bool last_reporter = false;  // Only that host announces its leaving.
  u32 report_due_ms = 0;
};

// The caller has filled in the group and the unit.
void igmp_joingroup(Membership& membership);
void igmp_leavegroup(Membership& membership);

void igmp_input(Packet m, size_t header_length);

// Ten times a second. Takes the stack lock itself.
void igmp_timer();

}  // namespace zmx
