// Which protocol runs on which port, and the way from a port's bytes into its protocol's queue. The table
// is fixed at start. A row's framer belongs to the port's input thread; the console reads its counters
// without a lock.
#pragma once

#include "control/ports/framers.h"
#include "control/ports/port_ids.h"

namespace zmx {

struct FramerRecord {
  FramerCounters counters;

  // Only the one of the port's protocol is used.
  AsciiFramer ascii;
  TlinkFramer tlink;
  FLinkFramer flink;
};

// Incoming protocol framing block: a row of the table.
struct IPFB {
  PROT_ID protocol = PROT_NONE;
  PORT_ID port = PORT_NONE;
  u16 sub_port = 0;
  FramerRecord* work_area = nullptr;  // Both null without a protocol.
  void (*framer)(u8 byte, IPFB& row) = nullptr;
};

// Fills the table for the mode and binds the framers. 0; or 1, and then no port has a protocol.
int ipfb_table_init();

IPFB* ipfb_find(u32 port, u32 sub_port);  // Null when there is no such row.

bool framer_bind_port(IPFB& row);
void framer_reset(IPFB& row);  // Forgets an unfinished message.

// For the console.
void ipfb_table_print();
void ipfb_stats_print();
void ipfb_stats_clear();
bool framer_print_stats(bool with_header, const IPFB& row);  // False for a row without a framer.
void framer_clear_stats(IPFB& row);

}  // namespace zmx
