// The spine of the control ports: each port's protocol block and its two threads, between the input thread
// that frames its requests and the output thread that writes its replies. For any thread.
#pragma once

#include "control/ports/pcb.h"

namespace zmx {

// The start-up step PROT.
void prot_task_init();

// Takes over a pool buffer that a framer has filled.
void prot_queue_packet(PacketBuffer& message);

// How many of the port's messages are not yet done with.
size_t prot_backlog(PORT_ID port);

// Told whenever the backlog shrinks; the port's output thread tells it too, for each message it has sent.
ProgressSignal& prot_progress(PORT_ID port);

// An inactive port is not told of changes, and forgets those that it had yet to report.
void prot_port_active_set(u32 port, bool active);

// One of the port's two output buffers, waited for. `prot_send` takes it back.
PacketBuffer& prot_out_alloc(PORT_ID port);
void prot_send(PacketBuffer& message);

// The framing errors of all ports of a protocol.
u32 prot_error_count(u32 protocol);

// Of ports 1 to PORT_COUNT, whether they have a protocol or not.
std::span<PCB> prot_pcbs();

// For the console.
void prot_pcb_blocks_print();
void prot_pcb_state_print();
void prot_pcb_stats_print();
void prot_pcb_stats_clear();

}  // namespace zmx
