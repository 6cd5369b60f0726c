#include "syscon/tlink/slave_protocol.h"

#include <utility>

namespace zmx {
namespace {

using enum TTlinkCommand;

constexpr u32 RECEIVE_MS = 50;
constexpr u32 POLL_TIMEOUT_MS = 3000;
constexpr int SENDER_WAIT_MS = 100;

constexpr u8 FW_CONTROL_TYPE = 13;

struct FirmwareQuery {
  u8 query;
  u8 answer;
  bool echoes_argument;
};

constexpr FirmwareQuery FIRMWARE_QUERIES[] = {{0x81, 0xD1, true}, {0x82, 0xD2, true}, {0x01, 0xD1, false}};

void trace_slot(const char* what, const TTlinkRequest& request) {
  sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: %s D%d S%d L%x\n", what, request.bytes[2] + 1,
                  request.bytes[3] + 1, request.levels());
}

}  // namespace

void CTlinkSlaveProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  framer_.Init(port);
  online_ = withheld_ = sender_waiting_ = false;
  slot_.reset();
  CConfigurableProtocol::Init(manager);
}

void CTlinkSlaveProtocol::RunProtocol() {
  while (_ProtocolRunning) {
    const std::optional<TTlinkPacket> packet = framer_.Receive(RECEIVE_MS);
    if (packet && CPlatformServices::GetInControl()) Dispatch(*packet);
    if (online_ && CPlatformServices::GetTicks() - last_poll_ >= POLL_TIMEOUT_MS) {
      sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: Slave online timeout, now offline!\n");
      online_ = false;
      DropQueuedReply();
    }
  }
}

// Masters broadcast their requests, so these count whatever their id, and get no answer.
void CTlinkSlaveProtocol::Dispatch(const TTlinkPacket& packet) {
  BigEndianReader in(packet.payload);
  if (packet.command == ROUTE_REQUEST) {
    if (const auto request = TTlinkRequest::Read(in)) DecodeRequest(*request);
  } else if (packet.command == REQUEST_LIST) {
    while (const auto request = TTlinkRequest::Read(in)) {
      if (request->bytes[0] == TLINK_END_OF_LIST) break;
      DecodeRequest(*request);
    }
  } else if (packet.id == Address()) {
    HandlePacket(packet);
  }
}

void CTlinkSlaveProtocol::HandlePacket(const TTlinkPacket& packet) {
  switch (packet.command) {
    case OFF_POLL:
      Answer(ACK);
      return sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: Off Poll\n");
    case ON_POLL:
      if (!SendQueuedReply()) Answer(ACK);
      return NotePoll();
    case ALWAYS_ACKNOWLEDGED:
      return Answer(ACK);
    case NEVER_ANSWERED:
      return;
    case FW_CONTROL:
      return AnswerFirmwareControl(packet.payload);
    default:
      Answer(NAK);
      return sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: Other Type 0x%x to %x\n",
                             static_cast<u8>(packet.command), packet.id);
  }
}

void CTlinkSlaveProtocol::NotePoll() {
  if (!online_) sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: Slave now online!\n");
  online_ = true;
  KeepOnline();
}

// From a master that controls the router, crosspoints and locks are tallies.
void CTlinkSlaveProtocol::DecodeRequest(const TTlinkRequest& request) {
  const TSrcDest dest = MapDestIn(request.dest());
  const bool tally = IsControllingProtocol(dest);
  switch (request.kind()) {
    case TTlinkRequest::XPT:
      sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: XPT: Src %d Dest %d Level %d\n",
                      request.source() + 1, request.dest() + 1, request.levels());
      tally ? ReceiveRouteUpdate(MapSourceIn(request.source()), dest, request.levels())
            : ReceiveRouteTake(MapSourceIn(request.source()), dest, request.levels());
      break;
    case TTlinkRequest::LOCK:
      tally ? ReceiveLockUpdate(dest, request.lock()) : ReceiveLockTake(dest, request.lock());
      break;
    case TTlinkRequest::SALVO:
      sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: SALVO: Num %d\n", request.salvo() + 1);
      ReceiveSalvo(request.salvo());
      break;
    case TTlinkRequest::INTERROGATE:
      sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: INTEROGATE: Dest %d Level %d\n", request.dest() + 1,
                      request.levels());
      ReceiveInterrogate(dest, request.levels());
      break;
    default:
      sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: Unknown Request [%d,%d,%d,%d]\n", request.bytes[0],
                      request.bytes[1], request.bytes[2], request.bytes[3]);
  }
}

void CTlinkSlaveProtocol::AnswerFirmwareControl(std::span<const u8> payload) {
  if (payload.size() < 4 || payload[0] != FW_CONTROL_TYPE) return Answer(NAK);
  sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: FW_CONTROL Type %02x %02x %02x %02x\n", payload[0],
                  payload[1], payload[2], payload[3]);
  const FirmwareQuery* const known = std::ranges::find(FIRMWARE_QUERIES, payload[1], &FirmwareQuery::query);
  if (known == std::end(FIRMWARE_QUERIES)) return Answer(NAK);
  Answer(TlinkWire::BuildRoute(FW_CONTROL, Address(),
                               {{known->answer, known->echoes_argument ? payload[2] : u8{0}}}));
}

// ---- The core's requests to the master ----

bool CTlinkSlaveProtocol::SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  return source != SC_NONE &&
         QueueReply(TTlinkRequest::Crosspoint(MapSourceOut(source), MapDestOut(dest), levels));
}

bool CTlinkSlaveProtocol::SendLockTake(TSrcDest dest, TDestLock lock) {
  return QueueReply(TTlinkRequest::Lock(MapDestOut(dest), lock));
}

bool CTlinkSlaveProtocol::QueueInterrogate(TSrcDest dest, TLevel levels) {
  return QueueReply(TTlinkRequest::Interrogate(MapDestOut(dest), levels));
}

bool CTlinkSlaveProtocol::QueueReply(const std::optional<TTlinkRequest>& request) {
  const u32 drops_before = drops_;
  while (request && _ProtocolRunning) {
    {
      const MutexLock hold(mutex_);
      if (!online_ || withheld_ || drops_ != drops_before) return false;
      if (!slot_) {
        slot_ = request;
        trace_slot("QUEUE", *request);
        return true;
      }
      sender_waiting_ = true;
    }
    CPlatformServices::SemaphoreWaitTimeout(&slot_emptied_, SENDER_WAIT_MS);
  }
  return false;
}

// Under the mutex.
std::optional<TTlinkRequest> CTlinkSlaveProtocol::EmptySlot() {
  if (std::exchange(sender_waiting_, false)) CPlatformServices::SemaphorePost(&slot_emptied_);
  return std::exchange(slot_, std::nullopt);
}

bool CTlinkSlaveProtocol::SendQueuedReply() {
  std::optional<TTlinkRequest> request;
  {
    const MutexLock hold(mutex_);
    request = EmptySlot();
  }
  if (!request) return false;
  trace_slot("DEQUEUE", *request);
  Answer(TlinkWire::BuildRoute(DATA, Address(), *request));
  sc_debug_printf(SC_DEBUG_TLINK_SLAVE, "TLINK SLAVE: On poll with response\n");
  return true;
}

// Sent much later, a take would switch a destination that has since been given to someone else.
void CTlinkSlaveProtocol::DropQueuedReply() {
  const MutexLock hold(mutex_);
  ++drops_;
  EmptySlot();
}

void CTlinkSlaveProtocol::WithholdRequests(bool withhold) {
  withheld_ = withhold;
  if (withhold) DropQueuedReply();
}

}  // namespace zmx
