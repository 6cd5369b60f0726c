// The IPv4 and hardware address of every card of both frames: where the card RPC client sends a card's calls,
// and what a card that asks for an address is given. Any thread, under its own mutex.
#pragma once

#include <array>
#include <optional>

#include "base/intrusive_list.h"
#include "kernel/mutex.h"
#include "router/cards/frame_layout.h"
#include "rpc/card_rpc.h"

namespace zmx {

class CZmxCardServer final : public CFlinkRpcServer, public ICardAddressBook {
 public:
  static constexpr u32 MAX_CARD_ADDR = 112;

  // Without address management nothing is learnt or assigned, and every card is reached by broadcast.
  explicit CZmxCardServer(bool address_management = false) : addressManagement(address_management) {}

  // Starts the server. `client` carries the assignments.
  void Init(u32 frame, CFlinkRpcClient& client);

  // From the configuration, the gateway first. A learnt card whose address changes is told so.
  void SetCardGateway(u32 address);
  void SetCardAddress(u32 frame, u32 card, u32 ip);

  // Forget what was learnt.
  void Reset();
  void ResetCard(u32 frame_addr, u32 card_addr);

  u32 GetCardAddress(u32 frame_addr, u32 card_addr) override;
  std::optional<RpcMacAddress> GetMACAddress(u32 frame_addr, u32 card_addr);
  bool IsCardLocal(u32 ip);
  void PrintTable();

  // Only the address that the table expects is learnt.
  void LearnCardAddress(u32 frame, u32 card, u32 ip, const RpcMacAddress& mac) override;
  void OnAddressRequest(u32 card, const RpcMacAddress& request) override;

 private:
  struct CCardAddressEntry : TIntrusiveNode<> {
    bool learned = false;
    RpcMacAddress mac{};
    u32 ip = 0;
    u32 sentGateway = 0;
    u32 frame = 0;
  };
  using Bucket = TIntrusiveList<CCardAddressEntry>;

  CCardAddressEntry& Entry(u32 frame_addr, u32 card_addr);
  Bucket& BucketOf(u32 ip) { return buckets[ip % buckets.size()]; }
  void Assign(u32 card, const RpcMacAddress& mac, u32 ip);

  std::array<std::array<CCardAddressEntry, MAX_CARD_ADDR>, MAX_FRAMES> table{};
  std::array<Bucket, 256> buckets{};  // By the address's last byte.
  u32 defaultAddress = 0;
  u32 ownFrame = 0;
  u32 gateway = 0;
  CFlinkRpcClient* client_ = nullptr;
  kthread_mutex mutex;
  bool Initd = false;
  const bool addressManagement;
};

}  // namespace zmx
