// The master of Router-Link: it finds its panels, downloads their configurations, takes their requests and
// sends them tallies. Numbers pass unmapped. The devices are under the mutex, which is not held for a
// request.
#pragma once

#include "syscon/protocol/device_map.h"
#include "syscon/protocol/protocol.h"
#include "syscon/routerlink/data_layer.h"
#include "syscon/talvex/talvex_codec.h"

namespace zmx {

inline constexpr int MAX_RLINK_PANELS = 128;

class CRlinkProtocol final : public CProtocol, private IDataLayerOwner {
 public:
  CRlinkProtocol() : CProtocol({TProtocolType::ROUTERLINK, "RL_SERVER", true}) {}

  void InitResources() override;

  // Without a device table nothing is downloaded.
  void Init(IDatagramPortIO* port, CProtocolManager* manager, CDeviceMapTable* device_table);

  // Removes every device.
  void Reset();
  bool AddDevice(const TScIpAddress& address, int managed_id, const DeviceMapEntry* configuration);
  bool RemoveDevice(const TScIpAddress& address);
  bool IsDeviceOnline(const TScIpAddress& address);

  // To every device that is on line. Changes are sent only for destinations that one has interrogated.
  bool SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockUpdate(TSrcDest dest, TDestLock lock) override;

  // A panel switches nothing.
  bool SendRouteTake(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) override { return true; }
  bool SendLockTake(TSrcDest /*dest*/, TDestLock /*lock*/) override { return true; }
  bool SendSalvo(int /*salvo*/) override { return false; }

  int blocks_in_use() const { return data_layer_.blocks_in_use(); }

 private:
  enum class State : u8 { OFFLINE, QUERY, DOWNLOAD, ONLINE };

  struct Device : TIntrusiveNode<>, CHashTable::Entry {
    TScIpAddress address{};
    int managed_id = 0;
    const DeviceMapEntry* configuration = nullptr;
    State state{};
    u8 polls_to_skip = 0;
    bool outstanding = false;
    u32 asked_at = 0;  // Of the oldest request without an answer.

    u32 download_position = 0;
    u8 block_counter = 0;
    bool download_complete = false;

    u8 kind = 0;  // These two are its answer to the query.
    u16 value = 0;
  };

  void RunProtocol() override;
  void Deliver(const TScIpAddress& peer, std::span<const u8> payload) override;
  void PeerLost(const TScIpAddress& peer) override;

  void ExecuteLine(const RlinkMessage& message);
  void ExecuteSalvo(int number);
  void ExecuteLock(char letter, TSrcDest dest);
  bool IsOfInterest(TSrcDest dest) const { return dest < SC_MAX_DESTS && interrogated_[dest]; }
  bool SendRoute(TTalvexKind kind, TSrcDest source, TSrcDest dest, TLevel levels);
  bool SendToOnlineDevices(const TTalvexMessage& line);

  // These are called under the mutex.
  Device* Find(const TScIpAddress& address) { return static_cast<Device*>(by_address_.Find(address)); }
  void Remove(Device& device);
  void SetOffline(Device& device);
  bool Ask(Device& device, const RlinkMessage& request);
  void PollNextOfflineDevice();
  void PollOnlineDevices();
  void CheckTimeouts(Device& device);
  void OnOfflineReply(Device& device, const RlinkMessage& reply);
  void OnQueryReply(Device& device, const RlinkMessage& reply);
  void OnDownloadReply(Device& device, const RlinkMessage& reply);
  void OnOnlineReply(Device& device, const RlinkMessage& reply);
  void ContinueDownload(Device& device);
  bool SendNextBlock(Device& device);

  CDataLayer data_layer_;
  CDeviceMapTable* device_table_ = nullptr;
  std::array<bool, SC_MAX_DESTS> interrogated_{};

  PlatformMutexType devices_mutex_;
  std::array<Device, MAX_RLINK_PANELS> records_;
  TIntrusiveList<Device> m_freeList;
  TIntrusiveList<Device> devices_;  // The next to get an off-line poll comes first.
  CHashTable by_address_;
};

}  // namespace zmx
