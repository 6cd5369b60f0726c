#include "control/talvex/talvex_slave.h"

#include "arch/cpu.h"
#include "base/bytes.h"
#include "board/panel/leds.h"
#include "control/talvex/talvex_request.h"
#include "kernel/profile.h"
#include "kernel/trace.h"
#include "router/cards/router_locks.h"
#include "router/config/config_manager.h"
#include "router/take/entry_points.h"

namespace zmx {
namespace {

using Kind = TalvexRequest::Kind;
using Line = BoundedString<PACKET_DATA_SIZE - 1>;
using Outgoing = PCB::Outgoing;

constexpr u32 ACTIVITY_FLASH_MS = 100;
constexpr u32 LIST_LENGTH = 8;
constexpr int LOCKED = 255;

// Too large for a stack, so all ports share it, under the crosspoint lock.
TalvexTakeList multi_takes;

void send_line(const PCB& pcb, Line& line, Outgoing kind) {
  line.Append('\r');
  led_flash(LED_TALVEX_ACTIVITY, ACTIVITY_FLASH_MS);
  trace_printf(TRACE_SC_LOGGING, "FC->SC%d: %s\n", pcb.port, line.c_str());
  pcb.Send(bytes_of(line.view()), kind);
}

void send_text(const PCB& pcb, std::string_view text) {
  Line line(text);
  send_line(pcb, line, Outgoing::ANSWER);
}

void append_route(Line& line, u16 level_bits, TSrcDest destination, TSrcDest source) {
  line.AppendFormat("%s%03d,%03d", talvex_level_text(level_bits).c_str(), destination + 1,
                    source == NO_SOURCE ? 0 : source + 1);
}

void send_route(const PCB& pcb, Outgoing kind, std::string_view start, u16 level_bits, TSrcDest destination,
                TSrcDest source) {
  Line line(start);
  append_route(line, level_bits, destination, source);
  send_line(pcb, line, kind);
}

std::optional<TSrcDest> source_of(TSrcDest destination, u16 level_bits) {
  TSrcDest source;
  if (!interrogate_xpt(destination, level_bits, &source)) return std::nullopt;
  return source;
}

bool report_lock(const PCB& pcb, Outgoing kind, TSrcDest destination) {
  u16 state;
  if (!get_dest_lock(destination, &state)) return false;
  Line line;
  line.Format(".BA%03d,%03d", destination + 1, state != 0 ? LOCKED : 0);
  send_line(pcb, line, kind);
  return true;
}

bool report_route(const PCB& pcb, const TalvexRequest& request) {
  const std::optional<TSrcDest> source = source_of(request.destination, request.level_bits);
  if (source) send_route(pcb, Outgoing::ANSWER, ".A", request.level_bits, request.destination, *source);
  return source.has_value();
}

// A list of routes covers eight destinations, whether they answer or not. A search goes on to its eighth
// find.
void report_list(const PCB& pcb, const TalvexRequest& request) {
  const bool searching = request.kind == Kind::LIST_DESTINATIONS;
  Line line(".A");
  u32 counted = 0;
  for (TSrcDest destination = request.destination;
       destination < MAX_ZMX_TOTAL_OUTPUTS && counted < LIST_LENGTH; ++destination) {
    const std::optional<TSrcDest> source = source_of(destination, request.level_bits);
    if (searching && source != request.source) continue;
    if (source) append_route(line, request.level_bits, destination, *source);
    ++counted;
  }
  send_line(pcb, line, Outgoing::ANSWER);
}

bool processTake(TalvexRequest request) {
  ZMX_PROFILE(processTake);
  ZMX_PROFILE(processTake_1);
  const XptLock hold;
  ZMX_PROFILE(processTake_S);
  const bool taken = update_xpt_SINGLE(request.source, request.destination, &request.level_bits);
  return taken && update_xpt_done(taken);
}

bool processMultiTake(std::string_view line) {
  const XptLock hold;
  if (!parse_talvex_multi_take(line, multi_takes)) return false;
  const size_t count = multi_takes.count;
  return update_xpt_ARRAY(std::span(multi_takes.sources).first(count),
                          std::span(multi_takes.destinations).first(count),
                          std::span(multi_takes.level_bits).first(count));
}

bool perform(const PCB& pcb, const TalvexRequest& request, std::string_view line) {
  switch (request.kind) {
    case Kind::TAKE:
      return processTake(request);
    case Kind::MULTI_TAKE:
      return processMultiTake(line);
    case Kind::LOCK:
    case Kind::UNLOCK:
      return set_dest_lock(request.destination, request.kind == Kind::LOCK);
    case Kind::INTERROGATE_LOCK:
      return report_lock(pcb, Outgoing::ANSWER, request.destination);
    case Kind::INTERROGATE:
      return report_route(pcb, request);
    case Kind::LIST_ROUTES:
    case Kind::LIST_DESTINATIONS:
      report_list(pcb, request);
      break;
    case Kind::PING:
      send_text(pcb, ".A");
      break;
    case Kind::RELOAD:
      configManagerReload();
      break;
    case Kind::ACKNOWLEDGEMENT:
      break;
  }
  return true;
}

// What the port may change: once read, each is carried out or refused, whatever the peer does next.
bool is_change(const TalvexRequest& request) {
  return request.kind == Kind::TAKE || request.kind == Kind::MULTI_TAKE || request.kind == Kind::LOCK ||
         request.kind == Kind::UNLOCK;
}

// For a simulated frame's tests: "router reads FC-P: .SV012,005", and "router refuses ..." when it does.
void note_request(const PCB& pcb, std::string_view verb, const Line& line) {
  if (!cpu::WATCHED) return;
  BoundedString<PACKET_DATA_SIZE + 31> text;
  text.AppendFormat("router %.*s %s: %s", static_cast<int>(verb.size()), verb.data(), port_name(pcb.port),
                    line.c_str());
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

void tlvxInQHandler(PCB& pcb, std::span<const u8> message) {
  ZMX_PROFILE(tlvxInQHandler);
  const Line line(text_of(message));
  trace_printf(TRACE_SC_LOGGING, "SC->FC: %s\n", line.c_str());
  const std::optional<TalvexRequest> request = parse_talvex_request(line.view());
  if (request && is_change(*request)) {
    // Noted as it is taken, under the crosspoint lock, so that what two ports take at once is noted in the
    // order in which it was queued, and in the frame in which it was.
    const bool taken = [&] {
      const XptLock hold;
      const bool done = perform(pcb, *request, line.view());
      note_request(pcb, "reads", line);
      return done;
    }();
    if (taken) return;
    note_request(pcb, "refuses", line);
  } else if (request && perform(pcb, *request, line.view())) {
    return;
  }
  send_text(pcb, ".E");
}

bool tlvx_enqueue_xpt_update(PCB& pcb, std::span<const TSrcDest> destinations, u16 level_bits) {
  return dest_update_queue_push_list(pcb.xpt_tallies, destinations, level_bits);
}

bool tlvx_enqueue_lock_update(PCB& pcb, std::span<const TSrcDest> destinations) {
  return dest_update_queue_push_list(pcb.lock_tallies, destinations, LEVEL_BIT_VIDEO);
}

// One tally for each source, with all the changed levels that carry it.
void send_xpt_tally(const PCB& pcb, const DestUpdate& update) {
  std::array<std::optional<TSrcDest>, TALVEX_LEVEL_LETTERS.size()> sources;
  for (size_t level = 0; level < sources.size(); ++level) {
    const auto bit = static_cast<u16>(1 << level);
    if ((update.level_bits & bit) != 0) sources[level] = source_of(update.destination, bit);
  }
  for (const std::optional<TSrcDest> source : sources) {
    if (!source) continue;
    u16 level_bits = 0;
    for (size_t level = 0; level < sources.size(); ++level) {
      if (sources[level] != source) continue;
      level_bits |= static_cast<u16>(1 << level);
      sources[level].reset();
    }
    send_route(pcb, Outgoing::TALLY, ".U", level_bits, update.destination, *source);
  }
}

void tlvx_send_xpt_tallies(PCB& pcb) {
  while (const std::optional<DestUpdate> update = dest_update_queue_pop(pcb.xpt_tallies))
    send_xpt_tally(pcb, *update);
}

void tlvx_send_lock_tallies(PCB& pcb) {
  while (const std::optional<DestUpdate> update = dest_update_queue_pop(pcb.lock_tallies))
    report_lock(pcb, Outgoing::TALLY, update->destination);
}

void send_tallies(PCB& pcb) {
  tlvx_send_xpt_tallies(pcb);
  tlvx_send_lock_tallies(pcb);
}

constexpr ProtOps TALVEX_OPS = {.handler = tlvxInQHandler,
                                .enqueue_xpt_update = tlvx_enqueue_xpt_update,
                                .enqueue_lock_update = tlvx_enqueue_lock_update,
                                .send_updates = send_tallies};

}  // namespace

void tlvx_ops_init(PCB& pcb) { pcb.ops = &TALVEX_OPS; }

}  // namespace zmx
