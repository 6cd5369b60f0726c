// The peers and their queues.
#include "syscon/routerlink/data_layer.h"

namespace zmx {

void CDataLayer::InitResources() {
  CPlatformServices::SemaphoreCreate(&wake_, 0);
  for (Peer& peer : peers_) m_freeClientList.AddTail(&peer);
  for (TransmitItem& item : items_) m_freeTransmitItems.AddTail(&item);
  timers_.Init();
  blocks_.Init();
}

void CDataLayer::Init(IDatagramPortIO* port, IDataLayerOwner* owner) {
  port_ = port;
  owner_ = owner;
  single_peer_ = false;
  // Peers go first, for removing them cancels timers and gives back block users. After
  // blocks_.Reset those users would already be on the free list, and RemoveUser would add them a
  // second time.
  RemoveAllClients();
  timers_.Reset();
  blocks_.Reset();
  blocks_.SetOpen(true);
}

bool CDataLayer::AddClient(const TScIpAddress& address) {
  const MutexLock hold(mutex_);
  return Add(address) != nullptr;
}

bool CDataLayer::RemoveClient(const TScIpAddress& address) {
  const MutexLock hold(mutex_);
  Peer* peer = Find(address);
  if (peer != nullptr) Remove(*peer);
  return peer != nullptr;
}

void CDataLayer::RemoveAllClients() {
  const MutexLock hold(mutex_);
  for (Peer& peer : m_clientList) Remove(peer);
  ZMX_ASSERT(m_freeClientList.GetCount() == MAX_DATA_LAYER_CLIENTS);
  ZMX_ASSERT(m_clientList.GetCount() == 0);
  ZMX_ASSERT(m_freeTransmitItems.GetCount() == MAX_TRANSMIT_ITEMS);
}

void CDataLayer::ResetClient(const TScIpAddress& address) {
  const MutexLock hold(mutex_);
  if (Peer* peer = Find(address)) Reset(*peer);
}

CDataLayer::Peer* CDataLayer::Add(const TScIpAddress& address) {
  if (Find(address) != nullptr || !m_freeClientList.NotEmpty()) return nullptr;
  Peer* peer = m_freeClientList.RemoveHead();
  peer->address = address;
  Reset(*peer);
  // The table keeps only a view of the key, so it must be the record's own address and not the
  // caller's.
  by_address_.Insert(peer->address, peer);
  m_clientList.AddTail(peer);
  return peer;
}

void CDataLayer::Remove(Peer& peer) {
  Reset(peer);
  // The entry must leave the table while its address is unchanged, for a later Add overwrites it.
  by_address_.Remove(peer.address);
  m_clientList.Remove(&peer);
  m_freeClientList.AddTail(&peer);
}

void CDataLayer::Reset(Peer& peer) {
  while (peer.queue.NotEmpty()) DropFirstItem(peer);
  // Our numbers start at 0, then run from 1 to 255 and back to 1. With 255 as the last received,
  // the peer's next may be 1, while 0 is taken as its restart.
  peer.next_sequence = RlinkPacket::RESTART;
  peer.last_received = RlinkPacket::LAST_SEQUENCE;
  peer.reset_pending = true;
}

bool CDataLayer::Queue(Peer& peer, DataBlock* block) {
  // A free item is looked for before a user is taken, so a failure leaves neither to give back.
  DataBlockUser* user = m_freeTransmitItems.NotEmpty() ? blocks_.AddUser(block) : nullptr;
  if (user == nullptr) return false;
  TransmitItem* item = m_freeTransmitItems.RemoveHead();
  item->user = user;
  item->sequence = peer.next_sequence;
  item->transmissions = 0;
  peer.next_sequence = sequence_after(peer.next_sequence);
  // A queue with items already has a post or a timer on its way. The post may precede AddTail, for
  // ServicePending waits for the mutex held here.
  if (!peer.queue.NotEmpty()) Wake(this, 0);
  return peer.queue.AddTail(item);
}

void CDataLayer::DropFirstItem(Peer& peer) {
  TransmitItem* item = peer.queue.RemoveHead();
  // An unsent item has no timer, though the field may still hold one from the record's earlier
  // use.
  if (item->transmissions != 0) timers_.Cancel(item->timer);
  blocks_.RemoveUser(item->user);
  m_freeTransmitItems.AddTail(item);
}

void CDataLayer::Wake(void* layer, u32 /*argument*/) {
  CPlatformServices::SemaphorePost(&static_cast<CDataLayer*>(layer)->wake_);
}

CDataLayer::Outgoing::Outgoing(CDataLayer& layer, const RlinkMessage& message)
    : layer_(layer), block_(layer.blocks_.Allocate(message.size())) {
  if (block_ == nullptr) return;
  BigEndianWriter out(block_->data());
  write_rlink_message(out, message);
}

CDataLayer::Outgoing::~Outgoing() {
  if (block_ != nullptr) layer_.blocks_.Free(block_);
}

bool CDataLayer::Outgoing::SendReliably(const TScIpAddress& peer) {
  const MutexLock hold(layer_.mutex_);
  Peer* record = layer_.Find(peer);
  // The sequence number stays in each peer's item and out of the block, so many peers can share
  // the same bytes.
  return block_ != nullptr && record != nullptr && layer_.Queue(*record, block_);
}

bool CDataLayer::Outgoing::SendOnce(const TScIpAddress& peer) {
  const MutexLock hold(layer_.mutex_);
  return block_ != nullptr && layer_.Find(peer) != nullptr &&
         layer_.Transmit(peer, {.payload = block_->data()});
}

}  // namespace zmx
