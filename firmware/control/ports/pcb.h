// What a protocol sees of the port that it serves. Requests are handled one at a time in the port's thread
// "RTR_PROT", tallies are queued by the thread that changed the router and sent by "RTR_UPD_PROT".
#pragma once

#include "control/ports/dest_update_queue.h"
#include "control/ports/message_queue.h"

namespace zmx {

struct PCB;

// A protocol's operations. Any may be null.
struct ProtOps {
  void (*handler)(PCB& pcb, std::span<const u8> message) = nullptr;

  // True when the port's update thread must be woken to call `send_updates`.
  bool (*enqueue_xpt_update)(PCB& pcb, std::span<const TSrcDest> destinations, u16 level_bits) = nullptr;
  bool (*enqueue_lock_update)(PCB& pcb, std::span<const TSrcDest> destinations) = nullptr;
  void (*send_updates)(PCB& pcb) = nullptr;
};

// Router protocol control block.
struct PCB : Pinned {
  enum class State { INITIALIZING, READY, PROCESSING_PACKET, PROCESSING_PRIMITIVE, PROCESSING_TIMER };

  struct Counters {
    u32 packets_from_framer = 0;
    u32 packets_without_pcb = 0;
    u32 packets_without_handler = 0;
    u32 primitives_received = 0;
    u32 primitives_without_pcb = 0;
    u32 primitives_without_handler = 0;
  };

  // An answer goes to the peer of the message being handled, from the port's thread; a tally from its update
  // thread. Each waits for one of the port's output buffers, but for an answer on the pipe.
  enum class Outgoing { ANSWER, TALLY };
  void Send(std::span<const u8> payload, Outgoing kind) const;

  PORT_ID port = PORT_NONE;
  PROT_ID protocol = PROT_NONE;
  State state = State::INITIALIZING;
  const ProtOps* ops = nullptr;  // Null until the port's thread has installed them.
  bool active = false;           // Someone is there to be told of changes.
  Counters counters;

  MessageQueue input;
  DestUpdateQueue xpt_tallies;
  DestUpdateQueue lock_tallies;
  semaphore tallies_queued;
  ProgressSignal progress;  // Each message that its thread is done with.

  kthread protocol_thread;
  kthread update_thread;
};

}  // namespace zmx
