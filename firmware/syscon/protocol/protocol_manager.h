// The hub of the core: it lends out the protocol objects, holds the crosspoint table, and passes every change
// to all active protocols. The core's main thread changes the lists, and only while the protocols are
// stopped.
#pragma once

#include "syscon/config/name_table_pool.h"
#include "syscon/config/router_records.h"
#include "syscon/protocol/managed_devices.h"
#include "syscon/protocol/protocol.h"
#include "syscon/protocol/salvo_store.h"

namespace zmx {

class CProtocolManager final : public IProtocolManager, Pinned {
 public:
  // Once, and then once for each protocol object, which gets its threads.
  void Init(CScConfig* config, CManagedDeviceTable* devices, CNameTablePool* names);
  void Adopt(CProtocol& protocol);

  CProtocol* AllocProtocol(TProtocolType type);  // Null when none is free.
  void ReleaseProtocol(CProtocol* protocol);     // For one that was never added.
  bool AddProtocol(CProtocol* protocol, IPortIO* port);

  void Start();
  void Shutdown();  // All protocols are free afterwards; the table stays as it is.

  // Among the active ones; null when there is none.
  CProtocol* GetProtocol(int n);
  CProtocol* GetProtocolOfType(int n, TProtocolType type);
  CProtocol* FindProtocolByPort(const IPortIO* port);

  void NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) override;
  void NotifyRouteUpdate(TSrcDest dest, TLevel levels) override;
  void NotifyLockTake(TSrcDest dest, TDestLock lock) override;
  void NotifyLockUpdate(TSrcDest dest) override;
  void NotifySalvoRequest(int salvo) override;
  void SetDeviceStatus(int device, int status, CProtocol* reporter);

  CXptTable& table() { return table_; }
  SalvoStore& salvos() { return salvos_; }
  const CScConfig& config() const { return *config_; }
  CManagedDeviceTable& devices() const { return *devices_; }
  CNameTablePool& names() const { return *names_; }

  // Null when its map could not be read.
  const CRouterRecord* local_router() const { return local_router_; }
  void SetLocalRouter(const CRouterRecord* record) { local_router_ = record; }

 private:
  const TIntrusiveList<CProtocol>& Listeners() const;

  CXptTable table_;
  SalvoStore salvos_;
  CScConfig* config_ = nullptr;
  CManagedDeviceTable* devices_ = nullptr;
  CNameTablePool* names_ = nullptr;
  const CRouterRecord* local_router_ = nullptr;

  PlatformMutexType mutex_;
  TIntrusiveList<CProtocol> free_;
  TIntrusiveList<CProtocol> active_;
  bool _started = false;
  bool _shutdown = false;
};

}  // namespace zmx
