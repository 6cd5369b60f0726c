#include "control/tlink/tlink_slave.h"

#include <utility>

#include "arch/cpu.h"
#include "base/bounded_string.h"
#include "board/card_state.h"
#include "control/tlink/tlink_frames.h"
#include "kernel/print.h"
#include "router/cards/router_locks.h"
#include "router/flink/link.h"
#include "router/flink/straps.h"
#include "router/take/entry_points.h"

namespace zmx {
namespace {

using Answer = std::optional<TlinkAnswer>;

constexpr u8 UNREAD_ADDRESS = 0xFF;

u8 own_address = UNREAD_ADDRESS;
u8 frame_address = UNREAD_ADDRESS;

bool active = false;
bool queue_reset_pending = false;
TlinkLinkParameters link;

TlinkAnswer ack() { return {TlinkCommand::ACK, frame_address}; }
TlinkAnswer nak() { return {TlinkCommand::NAK, frame_address}; }

// Takes the lowest level that can be reported out of the entry.
Answer take_level(DestUpdate& entry) {
  for (size_t level = 0; level < link.levels.size(); ++level) {
    const auto bit = static_cast<u16>(1 << level);
    if ((entry.level_bits & bit) == 0) continue;
    entry.level_bits &= static_cast<u16>(~bit);
    TSrcDest source;
    if (!interrogate_xpt(entry.destination, bit, &source)) continue;
    if (Answer update = tlink_update(frame_address, link.wide, entry.destination, source, link.levels[level]))
      return update;
  }
  return std::nullopt;
}

TlinkAnswer next_update(PCB& pcb) {
  while (link.WantsUpdates()) {
    std::optional<DestUpdate> entry = dest_update_queue_pop(pcb.xpt_tallies);
    if (!entry) break;
    entry->level_bits &= link.LevelMask();
    if (const Answer update = take_level(*entry)) {
      dest_update_queue_push(pcb.xpt_tallies, entry->destination, entry->level_bits);  // For its other level.
      return *update;
    }
  }
  return tlink_empty_update(frame_address);
}

Answer on_poll() {
  if (!flink_is_active() || !boot_complete()) return std::nullopt;
  active = true;
  return ack();
}

Answer on_update_request(PCB& pcb) {
  if (std::exchange(queue_reset_pending, false)) dest_update_queue_init(pcb.xpt_tallies);
  return active ? next_update(pcb) : nak();
}

Answer on_link_parameters(const TlinkRequest& request) {
  link = parse_tlink_link_parameters(request.data);
  queue_reset_pending = true;
  return request.broadcast ? Answer() : ack();
}

// For a simulated frame's tests: "router reads T1: crosspoint 300,427 on levels 0x0001", numbered as on the
// line, and "router refuses ..." when it does.
void note_crosspoint(const PCB& pcb, std::string_view verb, const TlinkCrosspoint& take) {
  if (!cpu::WATCHED) return;
  BoundedString<63> text;
  text.AppendFormat("router %.*s %s: crosspoint %u,%u on levels 0x%04x", static_cast<int>(verb.size()),
                    verb.data(), port_name(pcb.port), static_cast<unsigned>(take.destination),
                    static_cast<unsigned>(take.source), static_cast<unsigned>(take.level_bits));
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

// Noted as it is taken, under the crosspoint lock, as every port's takes are.
bool take_crosspoint(const PCB& pcb, const TlinkCrosspoint& take) {
  const XptLock hold;
  u16 level_bits = take.level_bits;
  const bool taken = update_xpt_SINGLE(take.source, take.destination, &level_bits);
  note_crosspoint(pcb, "reads", take);
  return taken;
}

// A router that is not yet active refuses them all.
Answer on_set_crosspoints(PCB& pcb, const TlinkRequest& request) {
  bool all_taken = true;
  BigEndianReader in(request.data);
  while (const std::optional<TlinkCrosspoint> read = read_tlink_crosspoint(in)) {
    if (active && take_crosspoint(pcb, *read)) continue;
    if (!active) note_crosspoint(pcb, "reads", *read);
    note_crosspoint(pcb, "refuses", *read);
    all_taken = false;
  }
  if (!active) return nak();
  if (request.broadcast) return std::nullopt;
  return all_taken ? next_update(pcb) : nak();
}

Answer answer_to(PCB& pcb, const TlinkRequest& request) {
  switch (request.command) {
    case TlinkCommand::POLL:
      return on_poll();
    case TlinkCommand::UPDATE_REQUEST:
      return on_update_request(pcb);
    case TlinkCommand::LINK_PARAMETERS:
      return on_link_parameters(request);
    case TlinkCommand::SET_CROSSPOINTS:
    case TlinkCommand::SET_CROSSPOINTS_TOO:
      return on_set_crosspoints(pcb, request);
    case TlinkCommand::EMPTY_UPDATE_REQUEST:
      return tlink_empty_update(frame_address);
    case TlinkCommand::ADDRESSED_EMPTY_UPDATE_REQUEST:
      return request.broadcast ? Answer() : tlink_empty_update(frame_address);
    case TlinkCommand::ALWAYS_REFUSED:
      return nak();
    case TlinkCommand::STATUS_REQUEST:
      return ack();
    case TlinkCommand::IDENTITY:
      return request.broadcast ? Answer() : tlink_identity(frame_address, request.data);
    default:
      return std::nullopt;
  }
}

void tlink_handle_packet(PCB& pcb, std::span<const u8> message) {
  const std::optional<TlinkRequest> request = parse_tlink_request(message);
  if (!request) return;
  if (const Answer answer = answer_to(pcb, *request)) pcb.Send(answer->bytes(), PCB::Outgoing::ANSWER);
}

// The master comes for its updates, so there is no thread to wake.
bool tlink_enqueue_xpt_update(PCB& pcb, std::span<const TSrcDest> destinations, u16 level_bits) {
  if (active) dest_update_queue_push_list(pcb.xpt_tallies, destinations, level_bits);
  return false;
}

constexpr ProtOps TLINK_OPS = {.handler = tlink_handle_packet,
                               .enqueue_xpt_update = tlink_enqueue_xpt_update};

}  // namespace

void tlink_ops_init(PCB& pcb) {
  if (frame_address == UNREAD_ADDRESS) {
    own_address = fpga_get_controller_address();
    frame_address = own_address & ~1;
    printf("Frame T-Link Address: 0x%0x\n", frame_address);
    printf("FC T-Link Address: 0x%0x\n", own_address);
  }
  pcb.ops = &TLINK_OPS;
}

u8 tlink_controller_address() { return own_address; }

bool tlink_slave_active() { return active; }

void tlink_slave_reset() {
  flink_clear_activity();
  active = false;
}

}  // namespace zmx
