// Joins the framers to the rest of the card: the clock, the LEDs, the traffic dump and the protocols' queues.

#include <algorithm>

#include "board/panel/leds.h"
#include "control/ports/port_table.h"
#include "control/ports/protocol_tasks.h"
#include "control/ports/traffic_dump.h"
#include "control/tlink/tlink_slave.h"
#include "kernel/print.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

struct Flash {
  Led led;
  u32 ms;
};

// How long a port's LED stays lit for a byte.
constexpr Flash TALVEX_ACTIVITY = {LED_TALVEX_ACTIVITY, 100};
constexpr Flash TALVEX_ERROR = {LED_TALVEX_ERROR, 100};
constexpr Flash TLINK_ACTIVITY = {LED_TLINK_ACTIVITY, 250};
constexpr Flash TLINK_ERROR = {LED_TLINK_ERROR, 1000};

std::array<FramerRecord, PORT_COUNT> records;
size_t records_used = 0;

// The core's end of the pipe waits while the pipe is full, so what it passes waits here for a buffer rather
// than be lost; it is its router's takes. On a line the bytes come whether or not there is room.
void deliver(const IPFB& row, std::span<const u8> message) {
  if (message.empty()) return;
  dump_port_traffic(Traffic::IN, row.port, message);
  PacketBuffer* buffer = row.port == PORT_FC_PIPE ? &zmx_m_allocm_waiting() : zmx_m_allocm();
  if (buffer == nullptr) {
    ++row.work_area->counters.no_buffers;
    return;
  }
  buffer->Fill({row.protocol, row.port, row.sub_port}, message);
  prot_queue_packet(*buffer);
}

void act_on(const FramerStep& step, const IPFB& row, Flash activity, Flash error) {
  deliver(row, step.message);
  if (step.signal == FramerStep::Signal::NONE) return;
  const Flash flash = step.signal == FramerStep::Signal::ERROR ? error : activity;
  led_flash(flash.led, flash.ms);
}

void framer_ascii_byte(u8 byte, IPFB& row) {
  FramerRecord& record = *row.work_area;
  act_on(record.ascii.Feed(byte, tb_now_ms32(), record.counters), row, TALVEX_ACTIVITY, TALVEX_ERROR);
}

void framer_tlink_byte(u8 byte, IPFB& row) {
  FramerRecord& record = *row.work_area;
  act_on(record.tlink.Feed(byte, tb_now_ms32(), tlink_controller_address(), record.counters), row,
         TLINK_ACTIVITY, TLINK_ERROR);
}

// No thread feeds these rows while the F-Link driver receives the cards' packets itself.
void framer_flink_byte(u8 byte, IPFB& row) { deliver(row, row.work_area->flink.Feed(byte)); }

struct Binding {
  PROT_ID protocol;
  const char* title;
  void (*framer)(u8, IPFB&);
};

constexpr Binding BINDINGS[] = {
    {PROT_TALVEX, "Talvex (-1)", framer_ascii_byte},
    {PROT_TLINK, "T-Link", framer_tlink_byte},
    {PROT_FLINK, "F-Link", framer_flink_byte},
};

}  // namespace

bool framer_bind_port(IPFB& row) {
  if (records_used == records.size()) {
    puts("unable to set framer work area for IPFB");
    return false;
  }
  row.work_area = nullptr;
  row.framer = nullptr;
  if (row.protocol == PROT_NONE) return true;

  const Binding* binding = std::ranges::find(BINDINGS, row.protocol, &Binding::protocol);
  if (binding == std::end(BINDINGS)) {
    printf("unknown incoming protocol %d\n", row.protocol);
    return false;
  }
  printf("Port %d: %s\n", row.port, binding->title);
  row.work_area = &records[records_used++];
  row.framer = binding->framer;
  framer_reset(row);
  return true;
}

void framer_reset(IPFB& row) {
  if (row.work_area == nullptr) return;
  row.work_area->ascii.Reset();
  row.work_area->tlink.Reset();
  framer_flink_reset(row.work_area->flink);
}

bool framer_print_stats(bool with_header, const IPFB& row) {
  if (row.work_area == nullptr) return false;
  if (with_header) {
    puts("incoming serial port statistics...");
    puts(" in   in    in");
    puts("prot port  subp              valid     cmds    cmds   timeout           no");
    puts(
        " id   id    id   in chars   cmds out  too lng malfrmd discrds no outQ  mbufs  stxseq invstx csmerr");
    puts(
        "**** **** ***** ********** ********** ******* ******* ******* ******* ******* ****** ****** ******");
  }
  const FramerCounters& count = row.work_area->counters;
  printf("%2d%s %2d%s   %2d  0x%08x 0x%08x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x\n",
         row.protocol, protocol_name(row.protocol), row.port, port_name(row.port), row.sub_port,
         count.characters_in, count.commands_out, count.too_long, count.malformed, count.discards,
         count.no_output_queue, count.no_buffers, count.start_in_sequence, count.invalid_start,
         count.checksum_errors);
  return true;
}

void framer_clear_stats(IPFB& row) {
  if (row.work_area != nullptr) row.work_area->counters = {};
}

}  // namespace zmx
