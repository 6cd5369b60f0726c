/*
 * Answers a Router-Link master from the panel's end. The receive thread services the data layer,
 * whose payloads come to Deliver; the reassembly turns them into messages, and Execute answers
 * each or hands its line to the Talvex base. Online polls keep the panel on line, while an
 * off-line poll or a long gap between online polls takes it off. Replies and the lines of other
 * threads meet in SendToMaster.
 */
#include "syscon/routerlink/rlink_client_protocol.h"

#include "syscon/debug_flags.h"

namespace zmx {
namespace {

constexpr int SERVICE_WAIT_MS = 50;
constexpr u32 ONLINE_PATIENCE_MS = 3000;

// The kind of device that we are, and its 16-bit value.
constexpr u8 IDENTITY[] = {0x37, 0x00, 0x01};

void trace(const char* line) { sc_debug_printf(SC_DEBUG_RLINK_CLIENT, "%s\n", line); }

}  // namespace

void CRlinkClientProtocol::InitResources() {
  CTalvexProtocol::InitResources();
  data_layer_.InitResources();
}

void CRlinkClientProtocol::Init(IDatagramPortIO* port, CProtocolManager* manager) {
  master_.reset();
  online_ = false;
  reassembly_.Reset();
  data_layer_.Init(port, this);
  data_layer_.SetSinglePeer();
  CTalvexProtocol::Init(nullptr, manager);
}

void CRlinkClientProtocol::RunProtocol() {
  while (_ProtocolRunning) {
    data_layer_.Service(SERVICE_WAIT_MS);
    // Checked only after Service returns, so the change may come a little late. A last poll at
    // tick 1000 and a clock at 4000 give 3000, which is already too long.
    const u32 unpolled = CPlatformServices::TickDifference(CPlatformServices::GetTicks(), last_online_poll_);
    if (online_ && unpolled >= ONLINE_PATIENCE_MS) {
      online_ = false;
      trace("RLINK CLIENT: Slave online timeout, now offline!");
    }
  }
  data_layer_.Close();
}

void CRlinkClientProtocol::Deliver(const TScIpAddress& peer, std::span<const u8> payload) {
  // The first peer heard also lands here, as an empty master equals no address. Half a message
  // from the old master must not be joined to bytes from the new one.
  if (master_ != peer) {
    reassembly_.Reset();
    const MutexLock hold(master_mutex_);
    master_ = peer;
  }
  BigEndianReader in(payload);
  while (const std::optional<RlinkMessage> message = reassembly_.Feed(in)) Execute(*message);
}

// The rest of a half message will not come.
void CRlinkClientProtocol::PeerLost(const TScIpAddress& /*peer*/) { reassembly_.Reset(); }

void CRlinkClientProtocol::Execute(const RlinkMessage& message) {
  switch (message.type) {
    case RlinkType::BLOCK:
      SendToMaster({RlinkType::ACKNOWLEDGE});
      break;
    case RlinkType::OFFLINE_POLL:
      OnOfflinePoll();
      break;
    case RlinkType::ONLINE_POLL:
      OnOnlinePoll();
      break;
    case RlinkType::QUERY:
      SendToMaster({RlinkType::QUERY_RESPONSE, IDENTITY});
      break;
    case RlinkType::LINE:
      ExecuteLine(message.Line());
      break;
    default:
      break;
  }
}

void CRlinkClientProtocol::OnOfflinePoll() {
  // Deliver has set the master before any message is executed. The numbering must start afresh
  // before the acknowledgement goes out.
  data_layer_.ResetClient(*master_);
  if (online_) trace("RLINK CLIENT: Slave now offline (due to OFF POLL)!");
  online_ = false;
  SendToMaster({RlinkType::ACKNOWLEDGE}, false);
  trace("RLINK CLIENT: RX Offline Poll");
}

void CRlinkClientProtocol::OnOnlinePoll() {
  if (!online_) trace("RLINK CLIENT: Slave now online!");
  online_ = true;
  last_online_poll_ = CPlatformServices::GetTicks();
  SendToMaster({RlinkType::ACKNOWLEDGE});
  trace("RLINK CLIENT: RX Online Poll");
}

bool CRlinkClientProtocol::SendText(std::string_view text) {
  return SendToMaster({RlinkType::LINE, bytes_of(text)});
}

bool CRlinkClientProtocol::SendToMaster(const RlinkMessage& message, bool reliable) {
  // Held through the send, so that the address cannot change between the check and its use.
  const MutexLock hold(master_mutex_);
  if (!master_ || !CPlatformServices::GetInControl()) return false;
  CDataLayer::Outgoing outgoing(data_layer_, message);
  return reliable ? outgoing.SendReliably(*master_) : outgoing.SendOnce(*master_);
}

}  // namespace zmx
