// The console's views of the protocol blocks. No protocol has state, statistics or blocks of its own to show.

#include "control/ports/protocol_tasks.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// Indexed by PCB::State, so the order must follow that enum and a new state needs a text here.
constexpr const char* STATE_TEXTS[] = {"initializing", "ready", "processing rtr pkt", "processing primitive",
                                       "processing timer"};

// Numbers blocks from 1 by their place in the array: the first gives 0 + 1. The reference must be
// to an element of that array, since the pointer difference means nothing for a block held
// elsewhere.
int number_of(const PCB& pcb) { return static_cast<int>(&pcb - prot_pcbs().data()) + 1; }

void print_counters(const PCB::Counters& count) {
  puts("router protocol task stats...");
  printf("           pkts from framer: 0x%08x\n", count.packets_from_framer);
  printf("       pkt discards, no pcb: 0x%08x\n", count.packets_without_pcb);
  printf("   pkt discards, no handler: 0x%08x\n", count.packets_without_handler);
  printf("                  prims rxd: 0x%08x\n", count.primitives_received);
  printf("      prim discards, no pcb: 0x%08x\n", count.primitives_without_pcb);
  printf("  prim discards, no handler: 0x%08x\n", count.primitives_without_handler);
  puts("");
}

}  // namespace

void prot_pcb_blocks_print() {
  puts("router protocol PCB blocks...");
  for (const PCB& pcb : prot_pcbs()) {
    printf("   %d\n", number_of(pcb));
    // The operations are null until the port's thread has installed them, so a block can show the
    // second text early on and the first later.
    puts(pcb.ops != nullptr ? "TBD" : "      no disp block routine");
  }
  puts("");
}

void prot_pcb_state_print() {
  puts("router protocol PCB state...");
  for (const PCB& pcb : prot_pcbs()) {
    // The state is read once for each block, so the report is a series of moments and not one
    // snapshot of all ports.
    printf("router protocol task state: %s\n\n", STATE_TEXTS[static_cast<size_t>(pcb.state)]);
    printf("   %d", number_of(pcb));
    if (pcb.ops == nullptr) puts("      no disp state routine");
  }
  puts("");
}

void prot_pcb_stats_print() {
  puts("router protocol PCB stats...");
  for (const PCB& pcb : prot_pcbs()) {
    print_counters(pcb.counters);
    printf("   %d\n", number_of(pcb));
    puts(pcb.ops != nullptr ? "TODO" : "      no disp stats routine");
  }
  puts("");
}

void prot_pcb_stats_clear() {
  // Only the counters return to zero; state, operations and queued messages stay as they are, so a
  // port can go on working.
  for (PCB& pcb : prot_pcbs()) pcb.counters = {};
}

}  // namespace zmx
