// The core's crosspoint table: each destination's sources and lock, and the protocol that set each. Any
// thread. A change is announced after the table's mutex has been released, even one that changes nothing.
#pragma once

#include <array>
#include <optional>

#include "board/platform_services.h"
#include "syscon/config/sc_config.h"

namespace zmx {

class CProtocol;

// Where changes and requests go to reach every protocol. The calls wait while a protocol's queue is full.
class IProtocolManager {
 public:
  virtual void NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) = 0;
  virtual void NotifyRouteUpdate(TSrcDest dest, TLevel levels) = 0;
  virtual void NotifyLockTake(TSrcDest dest, TDestLock lock) = 0;
  virtual void NotifyLockUpdate(TSrcDest dest) = 0;
  virtual void NotifySalvoRequest(int salvo) = 0;

 protected:
  ~IProtocolManager() = default;
};

using LevelSources = std::array<TSrcDest, SC_MAX_LEVELS>;

// Numbers out of range are refused, or read as nothing.
class CXptTable : Pinned {
 public:
  void Init(IProtocolManager* listener);

  bool SetRoute(TSrcDest dest, TSrcDest source, TLevel levels, const CProtocol* owner);
  std::optional<LevelSources> GetSources(TSrcDest dest);
  TSrcDest GetSource(TSrcDest dest, u32 level);
  const CProtocol* GetOwner(TSrcDest dest, u32 level);

  bool SetLock(TSrcDest dest, TDestLock lock, const CProtocol* owner);
  // Nothing in mode "bridge" until the router has told the lock: the core starts after the router, which may
  // hold locks from before, and tells them only as its tallies come.
  std::optional<TDestLock> GetLock(TSrcDest dest);
  const CProtocol* GetLockOwner(TSrcDest dest);

  TSystemMode systemMode{};  // Written only while no protocol runs.

 private:
  struct Destination {
    LevelSources sources;
    std::array<const CProtocol*, SC_MAX_LEVELS> owners;
    TDestLock lock;
    const CProtocol* lock_owner;
    bool lock_known;  // In mode "bridge", once the router has told it.
  };

  IProtocolManager* listener_ = nullptr;
  PlatformMutexType mutex_;
  std::array<Destination, SC_MAX_DESTS> destinations_;
};

}  // namespace zmx
