#include "syscon/tlink/slave_sc_protocol.h"

namespace zmx {
namespace {

using enum TTlinkCommand;

struct PacketName {
  TTlinkCommand command;
  const char* name;
};

constexpr PacketName PACKET_NAMES[] = {
    {OLD_ROUTER_SETUP, "Old Router Setup"},
    {LARGE_ROUTER_SETUP, "Large Router Setup"},
    {CONFIGURABLE_ROUTER_SETUP, "Configurable Router Setup"},
    {ROUTER_COMBO, "Router Combo Packet"},
    {ROUTER_COMBO_TOO, "Router Combo Packet"},
    {TIMECODE_BROADCAST, "Timecode Broadcast"},
    {TIMECODE, "Timecode Packet"},
    {NAK_DELAYED_COMBO, "NAK Delayed Combo Packet"},
    {EDUCATING_ROUTER, "Educating Router"},
    {REQUEST_XPTS, "Requesting Router XPTs"},
};

TSrcDest number_of(int high_nibble, u8 low) { return static_cast<TSrcDest>((high_nibble & 0x0F) << 8 | low); }

}  // namespace

std::optional<TlinkRouterSetup> parse_tlink_router_setup(const TTlinkPacket& packet) {
  BigEndianReader in(packet.payload);
  in.Skip(1);
  const bool large =
      packet.command == CONFIGURABLE_ROUTER_SETUP ? in.U8() == 1 : packet.command == LARGE_ROUTER_SETUP;
  const auto number = [&] { return large ? u32{in.U16()} : u32{in.U8()}; };
  TlinkRouterSetup setup{.large_numbers = large, .dest_count = number(), .source_count = number()};
  setup.excluded_dests[0] = number();
  // As a route packet, the old form has no room for the second.
  if (packet.command != OLD_ROUTER_SETUP || in.Remaining() != 0) setup.excluded_dests[1] = number();
  return in.Ok() ? std::optional(setup) : std::nullopt;
}

void CTlinkSlaveScProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  setup_.reset();
  CTlinkSlaveProtocol::Init(port, manager);
}

void CTlinkSlaveScProtocol::HandlePacket(const TTlinkPacket& packet) {
  Respond(packet);
  for (const auto& [command, name] : PACKET_NAMES)
    if (command == packet.command) sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE (SC): %s\n", name);
}

void CTlinkSlaveScProtocol::Respond(const TTlinkPacket& packet) {
  switch (packet.command) {
    case OFF_POLL:
      setup_.reset();
      WithholdRequests(false);
      break;
    case ON_POLL:
      NotePoll();
      if (setup_) return AnswerGeneralReply();
      break;
    case OLD_ROUTER_SETUP:
    case LARGE_ROUTER_SETUP:
    case CONFIGURABLE_ROUTER_SETUP:
      return AcceptSetup(packet);
    case ROUTER_COMBO:
    case ROUTER_COMBO_TOO:
      return setup_ ? ApplyCombo(packet.payload) : Answer(NAK);
    case REQUEST_XPTS:
      return setup_ ? AnswerCrosspoints(packet.payload) : Answer(NAK);
    case TIMECODE_BROADCAST:
      return;
    case TIMECODE:
    case EDUCATING_ROUTER:
      return AnswerGeneralReply();
    case NAK_DELAYED_COMBO:
      return Answer(NAK);
    default:
      break;
  }
  CTlinkSlaveProtocol::HandlePacket(packet);
}

void CTlinkSlaveScProtocol::AcceptSetup(const TTlinkPacket& packet) {
  const std::optional<TlinkRouterSetup> setup = parse_tlink_router_setup(packet);
  if (!setup) return Answer(NAK);
  setup_ = setup;
  WithholdRequests(true);
  Answer(ACK);
}

void CTlinkSlaveScProtocol::ApplyCombo(std::span<const u8> records) {
  BigEndianReader in(records);
  while (in.Remaining() != 0 && in.Rest().front() != TLINK_END_OF_LIST) {
    const u8 high = setup_->large_numbers ? in.U8() : 0;
    const TSrcDest dest = number_of(high, in.U8());
    const TSrcDest source = number_of(high >> 4, in.U8());
    const u8 level = in.U8();
    if (in.Ok()) TakeComboRecord(source, dest, level);
  }
  AnswerGeneralReply();
  KeepOnline();
}

void CTlinkSlaveScProtocol::TakeComboRecord(TSrcDest source, TSrcDest dest, u8 level) {
  if (dest >= setup_->dest_count || source >= setup_->source_count) return;
  if (dest == setup_->excluded_dests[0] || dest == setup_->excluded_dests[1]) return;
  const TLevel levels = level < 8 * sizeof(TLevel) ? level_bit(level) : 0;
  sc_debug_printf(SC_DEBUG_TLINK_SLAVE,
                  "TLINK SLAVE (SC): XPT: Src %d Dest %d Level %d -> Src %d Dest %d Level %d\n", source + 1,
                  dest + 1, levels, MapSourceIn(source) + 1, MapDestIn(dest) + 1, levels);
  ReceiveRouteTake(MapSourceIn(source), MapDestIn(dest), levels);
}

// Masters get the core's own source numbers here, without the port's offset, and as many as a packet holds.
void CTlinkSlaveScProtocol::AnswerCrosspoints(std::span<const u8> request) {
  if (request.size() < 4) return Answer(NAK);
  const TSrcDest first = number_of(request[1], request[0]);
  const int end = first + request[2];
  sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE (SC): Request XPTs D%d - D%d\n", first, end);

  std::array<u8, TLINK_MAX_DATA> data;
  BigEndianWriter out(data);
  for (TSrcDest dest = first; dest < end && out.Remaining() != 0; ++dest) {
    const TSrcDest source = table().GetSource(MapDestIn(dest), request[3]);
    setup_->large_numbers ? out.U16(source) : out.U8(static_cast<u8>(source));
  }
  Answer(TlinkWire::BuildData(REQUEST_XPTS, Address(), out.Written()));
}

}  // namespace zmx
