// The work of the owner's thread: receiving, acknowledging, sending and sending again.
#include "syscon/routerlink/data_layer.h"

namespace zmx {
namespace {

constexpr u32 RETRANSMISSION_PERIOD_MS = 100;
constexpr u8 RETRANSMISSION_LIMIT = 10;

}  // namespace

// Sending comes first, so that a flood of datagrams cannot put it off.
void CDataLayer::Service(int timeout_ms) {
  enum { PENDING, RECEIVED, EVENTS };
  PlatformSemaphoreType* const events[EVENTS] = {&wake_, port_->GetReceiveEvent()};
  const int event = CPlatformServices::SemaphorePend(events, EVENTS, timeout_ms);
  if (event == PENDING) ServicePending();
  if (event == RECEIVED) ServiceReceive();
}

// By record and not by list, for the list may change while the owner hears of a lost peer.
void CDataLayer::ServicePending() {
  const MutexLock hold(mutex_);
  for (Peer& peer : peers_) TransmitIfDue(peer);
}

// Returns whether a packet went out. A peer that has had its last chance is given up instead.
bool CDataLayer::TransmitIfDue(Peer& peer) {
  TransmitItem* item = peer.queue.GetHead();
  if (item == nullptr) return false;
  const u32 now = CPlatformServices::GetTicks();
  if (item->transmissions != 0) {
    if (CPlatformServices::TickDifference(now, item->sent_at) < RETRANSMISSION_PERIOD_MS) return false;
    timers_.Cancel(item->timer);
  }
  if (item->transmissions > RETRANSMISSION_LIMIT) {
    Reset(peer);
    ReportLost(peer.address);
    return false;
  }
  ++item->transmissions;
  item->sent_at = now;
  static_assert(CTimerQueue::MAX_TIMERS >= MAX_DATA_LAYER_CLIENTS, "There is always a timer for each peer.");
  item->timer = timers_.Add(RETRANSMISSION_PERIOD_MS, Wake, this, 0);
  return Transmit(peer.address, {true, item->sequence, peer.Acknowledgement(), item->user->block->data()});
}

bool CDataLayer::Transmit(const TScIpAddress& address, const RlinkPacket& packet) {
  BigEndianWriter out(sending_);
  write_rlink_packet(out, packet);
  return out.Ok() && port_->SendTo(load_be32(address.data()), out.Written());
}

void CDataLayer::ServiceReceive() {
  in_addr from = 0;
  const size_t size = port_->ReceiveFrom(received_, &from);
  const std::optional<RlinkPacket> packet = parse_rlink_packet(std::span(received_).first(size));
  if (!packet) return;

  TScIpAddress sender{};
  store_be32(sender.data(), from);
  const MutexLock hold(mutex_);
  Peer* peer = FindSender(sender);
  if (peer == nullptr) return;
  packet->reliable ? ReceiveReliable(*peer, *packet) : Deliver(sender, packet->payload);
}

CDataLayer::Peer* CDataLayer::FindSender(const TScIpAddress& address) {
  Peer* peer = Find(address);
  if (peer != nullptr || !single_peer_) return peer;
  for (Peer& previous : m_clientList) Remove(previous);
  return Add(address);
}

void CDataLayer::ReceiveReliable(Peer& peer, const RlinkPacket& packet) {
  while (peer.queue.NotEmpty() && acknowledges(packet, peer.queue.GetHead()->sequence)) DropFirstItem(peer);
  if (packet.payload.empty()) return Answer(peer, false);

  const bool restarted =
      packet.sequence == RlinkPacket::RESTART && peer.last_received != RlinkPacket::RESTART;
  if (!restarted && packet.sequence != sequence_after(peer.last_received)) return Answer(peer, true);

  const TScIpAddress address = peer.address;
  const bool lost = restarted && !peer.reset_pending;
  if (lost) Reset(peer);
  peer.last_received = packet.sequence;
  peer.reset_pending = false;
  if (lost) ReportLost(address);
  Deliver(address, packet.payload);

  // Only now, so that the owner's reply can carry the acknowledgement.
  if (Peer* still_known = Find(address)) Answer(*still_known, true);
}

void CDataLayer::Answer(Peer& peer, bool acknowledgement_owed) {
  // Beside a payload, 0 could be read as no acknowledgement at all.
  const bool carried = TransmitIfDue(peer) && peer.Acknowledgement() != 0;
  if (acknowledgement_owed && !carried)
    Transmit(peer.address, {.reliable = true, .acknowledgement = peer.Acknowledgement()});
}

void CDataLayer::ReportLost(TScIpAddress address) {
  const MutexUnlock let_go(mutex_);
  owner_->PeerLost(address);
}

void CDataLayer::Deliver(TScIpAddress address, std::span<const u8> payload) {
  const MutexUnlock let_go(mutex_);
  owner_->Deliver(address, payload);
}

}  // namespace zmx
