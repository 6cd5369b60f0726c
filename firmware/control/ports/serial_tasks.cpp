/*
 * Runs an input and an output thread for each serial port that `has_threads` admits on this core.
 * An input thread passes bytes one at a time to the port's framer, or sends them back when there
 * is no framer or `echo` is on. An output thread takes filled buffers from the port's
 * `OutputPath`, writes them if this card may drive the line, and gives the buffer back either way.
 * The two threads of a port share its `SerialControlPort` record.
 */
#include "control/ports/serial_tasks.h"

#include "board/card_state.h"
#include "board/serial/serial_ports.h"
#include "control/ports/port_table.h"
#include "control/ports/protocol_tasks.h"
#include "control/ports/serial_lines.h"
#include "control/ports/traffic_dump.h"
#include "kernel/print.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

constexpr int WRITE_RETRIES = 10;
constexpr size_t BYTES_PER_MS = 4;  // What a retry expects the line to have taken.
constexpr u32 IDLE_SLEEP_MS = 1000;

enum class InputState { INITIALIZING, READY, BAD_CONFIG, NO_PROTOCOL };
constexpr const char* INPUT_STATE_TEXTS[] = {"initializing", "ready", "bad config info", "no protocol set"};

enum class OutputState { INITIALIZING, READY, WRITING };
constexpr const char* OUTPUT_STATE_TEXTS[] = {"initializing", "ready", "tx data"};

// `port` stays `PORT_NONE` for a port without threads, and by that `serTasksInit` knows which
// records to pass over.
struct SerialControlPort {
  PORT_ID port = PORT_NONE;
  InputState input_state = InputState::INITIALIZING;
  OutputState output_state = OutputState::INITIALIZING;
  u32 out_commands = 0;
  OutputPath output;
  kthread input_thread;
  kthread output_thread;
};

std::array<SerialControlPort, SERIAL_PORT_COUNT> ports;
bool echo = false;

// The port must be a serial one, for its number becomes an index.
SerialControlPort& record_of(u32 port) { return ports[port - PORT_S1]; }

// The F-Links have a driver of their own; the pipe exists for the system-controller core.
bool has_threads(u32 port) {
  if (master_mode) return port == PORT_FC_PIPE;
  return port != PORT_F1 && port != PORT_F2 && port != PORT_SC_PIPE && port != PORT_FC_PIPE;
}

// The pipe and S5 are this card's alone.
bool may_write(PORT_ID port) { return port == (master_mode ? PORT_FC_PIPE : PORT_S5) || fc_is_in_control(); }

// The protocol is looked at first, so a row with none is reported as such even when it has no
// framer either. A port without a row counts as badly configured.
InputState judge(const IPFB* row) {
  if (row != nullptr && row->protocol == PROT_NONE) return InputState::NO_PROTOCOL;
  return row != nullptr && row->framer != nullptr ? InputState::READY : InputState::BAD_CONFIG;
}

int ser_in_task(void* argument) {
  SerialControlPort& self = *static_cast<SerialControlPort*>(argument);
  SerialDevice& device = serial_port(self.port);
  IPFB* row = ipfb_find(self.port, 0);
  self.input_state = judge(row);
  // Settled once, when the thread starts. `echo`, by contrast, is read for each byte, so it can be
  // switched while the thread runs.
  const bool framed = self.input_state == InputState::READY;
  while (!framed && master_mode) sleep_ms(IDLE_SLEEP_MS);  // An echo would go round the pipe for ever.

  for (;;) {
    u8 byte;
    // A read may return without a byte, and then there is nothing to pass on.
    if (device.read({&byte, 1}, Block::YES) == 0) continue;
    if (framed && !echo)
      row->framer(byte, *row);
    else
      device.write({&byte, 1}, Block::YES);
  }
}

// Writes what the device accepts, sleeps for as long as the rest should need, and tries again, at
// most `WRITE_RETRIES` times; what is left after that is dropped. With 40 bytes left the sleep is
// 40 / 4 = 10 ms, with fewer than 4 it is 0 ms.
void write_message(SerialDevice& device, std::span<const u8> rest) {
  rest = rest.subspan(device.write(rest, Block::YES));
  for (int retry = 0; !rest.empty() && retry < WRITE_RETRIES; ++retry) {
    sleep_ms(rest.size() / BYTES_PER_MS);
    rest = rest.subspan(device.write(rest, Block::YES));
  }
}

int ser_out_task(void* argument) {
  SerialControlPort& self = *static_cast<SerialControlPort*>(argument);
  SerialDevice& device = serial_port(self.port);
  // From here on the port is offered tallies and lock changes. Before this thread runs, nothing
  // would take the resulting messages out of the path.
  prot_port_active_set(self.port, true);
  for (;;) {
    self.output_state = OutputState::READY;
    PacketBuffer& message = self.output.Next();
    self.output_state = OutputState::WRITING;
    // Asked anew for each message, since control can change hands while messages are queued.
    if (may_write(self.port)) {
      ++self.out_commands;
      dump_port_traffic(Traffic::OUT, self.port, message.payload());
      write_message(device, message.payload());
    } else {
      device.flush_tx();
    }
    // Reached on both paths: a message that was not written must give back its buffer too, or
    // `ser_out_alloc` would find none free.
    self.output.Recycle(message);
  }
}

void serPortOutInit(PORT_ID port) {
  SerialControlPort& record = record_of(port);
  record.port = port;
  record.output.Init();
  start_port_thread(record.output_thread, "SER_OUT_", port, ser_out_task, &record);
}

}  // namespace

void serTasksInit() {
  // The threads fetch their device as they start, so the devices are bound before any thread
  // exists.
  serHwInit();
  for (u32 port = PORT_S1; is_serial_port(port); ++port) {
    if (has_threads(port)) serPortOutInit(static_cast<PORT_ID>(port));
  }
  // A second pass, so that each output path is initialised before any input thread can frame a
  // request that leads to a reply.
  for (SerialControlPort& record : ports) {
    if (record.port != PORT_NONE)
      start_port_thread(record.input_thread, "SER_IN_", record.port, ser_in_task, &record);
  }
}

PacketBuffer& ser_out_alloc(PORT_ID port) { return record_of(port).output.Allocate(); }
PacketBuffer* ser_out_try_alloc(PORT_ID port) { return record_of(port).output.TryAllocate(); }

void ser_out_enqueue(PacketBuffer& message) { record_of(message.header.port).output.Enqueue(message); }

void ser_echo_set(bool on) { echo = on; }

bool ser_echo_get() { return echo; }

void ser_status_print() {
  puts("Serial port status...");
  puts("Port   Incoming Status   Outgoing Status");
  puts("****   ***************   ***************");
  for (u32 port = PORT_S1; is_serial_port(port); ++port) {
    const SerialControlPort& record = record_of(port);
    printf("%4s   %15s   %15s\n", port_name(port), INPUT_STATE_TEXTS[static_cast<size_t>(record.input_state)],
           OUTPUT_STATE_TEXTS[static_cast<size_t>(record.output_state)]);
  }
  puts("");
}

void ser_out_stats_print() {
  puts("outgoing serial port statistics...");
  puts("Port    Out Cmds");
  puts("****   **********");
  for (u32 port = PORT_S1; is_serial_port(port); ++port)
    printf("%4s   0x%08x\n", port_name(port), record_of(port).out_commands);
  puts("");
}

void ser_out_stats_clear() {
  for (SerialControlPort& record : ports) record.out_commands = 0;
}

}  // namespace zmx
