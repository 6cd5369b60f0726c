/*
 * Builds the table of ports from fixed defaults and the card's mode, then serves lookups and the
 * console from it. Initialisation must come first, with the mode already settled, because the mode
 * is read only there. The reports and the clearing of counters walk the same rows and leave the
 * per-framer work to the framing functions.
 */
#include "control/ports/port_table.h"

#include <algorithm>

#include "board/card_state.h"
#include "control/ports/packet_pool.h"
#include "kernel/print.h"

namespace zmx {
namespace {

struct DefaultRow {
  PORT_ID port;
  PROT_ID in_slave_mode;
  PROT_ID in_master_mode;  // The system-controller core owns the serial lines then.
};

// The PORT_NONE row at the end never gets a protocol, yet a search for port 0, sub-port 0 finds
// it.
constexpr std::array<DefaultRow, PORT_COUNT> DEFAULT_ROWS = {{
    {PORT_S1, PROT_TALVEX, PROT_NONE},
    {PORT_S2, PROT_TALVEX, PROT_NONE},
    {PORT_S3, PROT_TALVEX, PROT_NONE},
    {PORT_S4, PROT_TALVEX, PROT_NONE},
    {PORT_S5, PROT_TALVEX, PROT_NONE},
    {PORT_T1, PROT_TLINK, PROT_NONE},
    {PORT_T2, PROT_TLINK, PROT_NONE},
    {PORT_T3, PROT_TLINK, PROT_NONE},
    {PORT_T4, PROT_TLINK, PROT_NONE},
    {PORT_F1, PROT_FLINK, PROT_FLINK},
    {PORT_F2, PROT_FLINK, PROT_FLINK},
    {PORT_FT1, PROT_NONE, PROT_NONE},
    {PORT_FT2, PROT_NONE, PROT_NONE},
    {PORT_SC_PIPE, PROT_NONE, PROT_NONE},
    {PORT_FC_PIPE, PROT_NONE, PROT_TALVEX},
    {PORT_E1, PROT_TALVEX, PROT_TALVEX},
    {PORT_E2, PROT_TALVEX, PROT_TALVEX},
    {PORT_NONE, PROT_NONE, PROT_NONE},
}};

std::array<IPFB, DEFAULT_ROWS.size()> rows;

}  // namespace

// Meant to run once: binding takes a record for each row with a protocol and none is given back.
// Slave mode uses 13 of 18, so a second run would fail at the sixth such row.
int ipfb_table_init() {
  std::ranges::transform(DEFAULT_ROWS, rows.begin(), [](const DefaultRow& row) {
    return IPFB{.protocol = master_mode ? row.in_master_mode : row.in_slave_mode, .port = row.port};
  });
  if (std::ranges::all_of(rows, framer_bind_port)) return 0;
  // Binding stops at the first failure, so the rows already bound are cleared too.
  for (IPFB& row : rows) row = {.port = row.port};
  return 1;
}

IPFB* ipfb_find(u32 port, u32 sub_port) {
  for (IPFB& row : rows) {
    if (row.port == port && row.sub_port == sub_port) return &row;
  }
  return nullptr;
}

void ipfb_table_print() {
  printf("num ipfbs: %d\n", static_cast<int>(rows.size()));
  puts("prot id port id sp id work area  frmr func");
  puts("******* ******* ***** ********** **********");
  for (const IPFB& row : rows) {
    printf("%3d  %s %3d  %s %5d 0x%08x 0x%08x\n", row.protocol, protocol_name(row.protocol), row.port,
           port_name(row.port), row.sub_port, shown_address(row.work_area), shown_address(row.framer));
  }
  puts("");
}

void ipfb_stats_print() {
  bool header_due = true;
  for (const IPFB& row : rows) {
    // Rows without a framer print nothing, so the header waits for the first row that does.
    if (framer_print_stats(header_due, row)) header_due = false;
  }
  puts("");
}

void ipfb_stats_clear() {
  for (IPFB& row : rows) framer_clear_stats(row);
}

}  // namespace zmx
