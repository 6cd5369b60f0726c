// Router-Link's transport: ordered, acknowledged datagrams to each of many peers, one in flight at a time.
// Any thread may queue a message. The owner's thread runs `Service`, and is called back without the mutex.
#pragma once

#include "board/platform_services.h"
#include "syscon/config/sc_config.h"
#include "syscon/ports/port_io.h"
#include "syscon/routerlink/block_manager.h"
#include "syscon/routerlink/hash_table.h"
#include "syscon/routerlink/packet.h"
#include "syscon/routerlink/timer_queue.h"

namespace zmx {

inline constexpr int MAX_DATA_LAYER_CLIENTS = 128;
inline constexpr int MAX_TRANSMIT_ITEMS = 2560;

class IDataLayerOwner {
 public:
  virtual void Deliver(const TScIpAddress& peer, std::span<const u8> payload) = 0;

  // It stopped acknowledging, or has restarted. What was queued for it is gone.
  virtual void PeerLost(const TScIpAddress& peer) = 0;

 protected:
  ~IDataLayerOwner() = default;
};

class CDataLayer {
 public:
  // A message in a block, for a scope. Its peers keep the block for as long as they need it.
  class Outgoing : Pinned {
   public:
    Outgoing(CDataLayer& layer, const RlinkMessage& message);
    ~Outgoing();

    // False, with nothing sent or queued, when the peer is unknown or a pool is empty.
    bool SendReliably(const TScIpAddress& peer);
    bool SendOnce(const TScIpAddress& peer);

   private:
    CDataLayer& layer_;
    DataBlock* block_;
  };

  void InitResources();

  // Forgets every peer.
  void Init(IDatagramPortIO* port, IDataLayerOwner* owner);

  // From now on there is one peer: whoever was last heard.
  void SetSinglePeer() { single_peer_ = true; }

  // No more messages can be made until the next `Init`.
  void Close() { blocks_.SetOpen(false); }

  bool AddClient(const TScIpAddress& address);
  bool RemoveClient(const TScIpAddress& address);
  void RemoveAllClients();

  // Drops what is queued for the peer, and starts the numbering again in both directions.
  void ResetClient(const TScIpAddress& address);

  // Waits at most so long for a datagram or for something to send, and deals with it.
  void Service(int timeout_ms);

  int blocks_in_use() const { return blocks_.in_use(); }

 private:
  struct TransmitItem : TIntrusiveNode<> {
    DataBlockUser* user = nullptr;
    u8 sequence = 0;
    u8 transmissions = 0;
    u32 sent_at = 0;
    int timer = 0;  // Once it has been sent.
  };

  struct Peer : TIntrusiveNode<>, CHashTable::Entry {
    u8 Acknowledgement() const { return reset_pending ? 0 : last_received; }

    TScIpAddress address{};
    u8 next_sequence = 0;
    u8 last_received = 0;
    bool reset_pending = false;  // Nothing has been taken from it since our reset.
    TIntrusiveList<TransmitItem> queue;
  };

  // These are called under the mutex.
  Peer* Find(const TScIpAddress& address) { return static_cast<Peer*>(by_address_.Find(address)); }
  Peer* Add(const TScIpAddress& address);
  void Remove(Peer& peer);
  void Reset(Peer& peer);
  bool Queue(Peer& peer, DataBlock* block);
  void DropFirstItem(Peer& peer);
  bool Transmit(const TScIpAddress& address, const RlinkPacket& packet);
  bool TransmitIfDue(Peer& peer);
  Peer* FindSender(const TScIpAddress& address);
  void ReceiveReliable(Peer& peer, const RlinkPacket& packet);
  void Answer(Peer& peer, bool acknowledgement_owed);
  void ReportLost(TScIpAddress address);
  void Deliver(TScIpAddress address, std::span<const u8> payload);

  void ServiceReceive();
  void ServicePending();
  static void Wake(void* layer, u32 argument);

  PlatformMutexType mutex_;
  PlatformSemaphoreType wake_;
  IDatagramPortIO* port_ = nullptr;
  IDataLayerOwner* owner_ = nullptr;
  bool single_peer_ = false;

  std::array<Peer, MAX_DATA_LAYER_CLIENTS> peers_;
  std::array<TransmitItem, MAX_TRANSMIT_ITEMS> items_;
  TIntrusiveList<Peer> m_freeClientList;
  TIntrusiveList<Peer> m_clientList;
  TIntrusiveList<TransmitItem> m_freeTransmitItems;
  CHashTable by_address_;
  CTimerQueue timers_;
  CDataBlockManager blocks_;
  std::array<u8, RlinkPacket::MAX_SIZE> received_{};  // Of the owner's thread.
  std::array<u8, RlinkPacket::MAX_SIZE> sending_{};   // Under the mutex.
};

}  // namespace zmx
