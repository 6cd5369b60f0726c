#include "control/ports/protocol_tasks.h"

#include "board/card_state.h"
#include "control/ports/eth_tasks.h"
#include "control/ports/port_table.h"
#include "control/ports/serial_tasks.h"
#include "control/talvex/talvex_slave.h"
#include "control/tlink/tlink_slave.h"
#include "kernel/print.h"
#include "kernel/profile.h"
#include "kernel/timeout.h"
#include "router/flink/link.h"
#include "router/take/control_hooks.h"

namespace zmx {
namespace {

constexpr u32 START_POLL_MS = 10;

std::array<PCB, PORT_COUNT> pcbs;

PCB& pcb_of(u32 port) { return pcbs[port - PORT_S1]; }

// The F-Link driver takes the cards' packets before they could get here.
constexpr ProtOps FLINK_OPS = {.handler = [](PCB&, std::span<const u8>) {}};

void install_operations(PCB& pcb) {
  if (pcb.protocol == PROT_TALVEX) tlvx_ops_init(pcb);
  if (pcb.protocol == PROT_TLINK) tlink_ops_init(pcb);
  if (pcb.protocol == PROT_FLINK && pcb.port == PORT_F1) {  // One thread drives both links.
    pcb.ops = &FLINK_OPS;
    flink_start();
  }
}

void wait_for_start_up() {
  while (!init_main_done()) sleep_ms(START_POLL_MS);
}

int rtr_prot_task(void* argument) {
  PCB& pcb = *static_cast<PCB*>(argument);
  install_operations(pcb);
  wait_for_start_up();
  pcb.state = PCB::State::READY;
  for (;;) {
    PacketBuffer& message = pcb.input.Take("procure");
    pcb.state = PCB::State::PROCESSING_PACKET;
    ++pcb.counters.packets_from_framer;
    if (pcb.ops != nullptr && pcb.ops->handler != nullptr)
      pcb.ops->handler(pcb, message.payload());
    else
      ++pcb.counters.packets_without_handler;
    zmx_m_freem(&message);
    pcb.state = PCB::State::READY;
    pcb.progress.Tell();
  }
}

int rtr_upd_prot_task(void* argument) {
  PCB& pcb = *static_cast<PCB*>(argument);
  wait_for_start_up();
  for (;;) {
    procure(&pcb.tallies_queued);
    if (pcb.ops != nullptr && pcb.ops->send_updates != nullptr) pcb.ops->send_updates(pcb);
  }
}

void start_thread(kthread& thread, const char* prefix, ThreadEntry entry, PCB& pcb) {
  decltype(kthread::name) name;
  name.Format("%s%d", prefix, pcb.port);
  kthread_create(&thread, name.c_str(), PORT_THREAD_PRIORITY, entry, &pcb, PORT_THREAD_STACK_SIZE);
}

u32 error_total(const FramerCounters& count) {
  return count.too_long + count.malformed + count.discards + count.no_buffers + count.no_output_queue +
         count.start_in_sequence + count.invalid_start + count.checksum_errors;
}

// Offers a change to every active port whose protocol has that operation.
template <typename Enqueue, typename... Change>
void update_all_ports(Enqueue ProtOps::*operation, Change... change) {
  for (PCB& pcb : pcbs) {
    if (!pcb.active || pcb.ops == nullptr) continue;
    const Enqueue enqueue = pcb.ops->*operation;
    if (enqueue != nullptr && enqueue(pcb, change...)) sema_post(&pcb.tallies_queued);
  }
}

}  // namespace

void prot_task_init() {
  zmx_m_init();
  if (const int result = ipfb_table_init(); result != 0) {
    puts("unable to initialize incoming protocol framing blocks");
    printf("ret %d\n", result);
    puts("no protocol translation will occur");
  }
  for (u32 port = PORT_S1; port <= PORT_COUNT; ++port) {
    const IPFB* row = ipfb_find(port, 0);
    if (row == nullptr || row->protocol == PROT_NONE) continue;
    PCB& pcb = pcb_of(port);
    pcb.port = row->port;
    pcb.protocol = row->protocol;
    start_thread(pcb.protocol_thread, "RTR_PROT", rtr_prot_task, pcb);
    start_thread(pcb.update_thread, "RTR_UPD_PROT", rtr_upd_prot_task, pcb);
  }
}

std::span<PCB> prot_pcbs() { return pcbs; }

void prot_queue_packet(PacketBuffer& message) {
  if (is_port(message.header.port))
    pcb_of(message.header.port).input.Put(message);
  else
    zmx_m_freem(&message);
}

size_t prot_backlog(PORT_ID port) {
  const PCB& pcb = pcb_of(port);
  return pcb.input.size() + (pcb.state == PCB::State::PROCESSING_PACKET ? 1 : 0);
}

ProgressSignal& prot_progress(PORT_ID port) { return pcb_of(port).progress; }

void prot_port_active_set(u32 port, bool active) {
  if (!is_port(port)) return;
  PCB& pcb = pcb_of(port);
  pcb.active = active;
  if (active) return;
  dest_update_queue_init(pcb.xpt_tallies);
  dest_update_queue_init(pcb.lock_tallies);
}

PacketBuffer& prot_out_alloc(PORT_ID port) {
  return is_serial_port(port) ? ser_out_alloc(port) : eth_out_alloc(port);
}

void prot_send(PacketBuffer& message) {
  if (is_serial_port(message.header.port))
    ser_out_enqueue(message);
  else
    eth_out_enqueue(message);
}

// The core's reader of the pipe may be waiting for the core's sender (for room in their queue to this end),
// and that sender for this end to take what it passes; an answer that waited for the reader would close the
// loop. The core acts on no answer here: it asks nothing, and a refusal tells it nothing. So an answer on the
// pipe that finds no output buffer free is dropped, and counted with the messages lost for want of a buffer;
// on the pipe nothing else is counted there, since what the core passes waits for one.
void PCB::Send(std::span<const u8> payload, Outgoing kind) const {
  const bool never_waits = kind == Outgoing::ANSWER && port == PORT_FC_PIPE;
  PacketBuffer* const message = never_waits ? ser_out_try_alloc(port) : &prot_out_alloc(port);
  if (message == nullptr) {
    ++ipfb_find(port, 0)->work_area->counters.no_buffers;
    return;
  }
  message->Fill({protocol, port}, payload);
  prot_send(*message);
}

u32 prot_error_count(u32 protocol) {
  u32 errors = 0;
  if (protocol == PROT_FLINK) {
    for (u32 link = 0; link < MAX_FLINKS; ++link) errors += error_total(flink_counters(link));
    return errors;
  }
  for (const PCB& pcb : pcbs) {
    if (pcb.ops != nullptr && pcb.protocol == protocol)
      errors += error_total(ipfb_find(pcb.port, 0)->work_area->counters);
  }
  return errors;
}

void takeUpdateAllPorts(std::span<const TSrcDest> destinations, u16 level_bits) {
  ZMX_PROFILE(takeUpdateAllPorts);
  update_all_ports(&ProtOps::enqueue_xpt_update, destinations, level_bits);
}

void lockUpdateAllPorts(std::span<const TSrcDest> destinations) {
  update_all_ports(&ProtOps::enqueue_lock_update, destinations);
}

}  // namespace zmx
