// What every protocol of the core does between its peer and the crosspoint table. Protocols never call each
// other:
//
//   peer -> Receive... (P thread) -> table or manager -> Post... on every protocol
//        -> Process... (its U thread) -> Send... -> its peer
//
// Numbers count from 0 and are the core's. A result of false is a refusal. No lock is held across a Send.
#pragma once

#include "syscon/ports/port_io.h"
#include "syscon/protocol/protocol_thread.h"
#include "syscon/protocol/update_manager.h"
#include "syscon/protocol/xpt_table.h"

namespace zmx {

class CProtocolManager;

class CProtocol : public CProtocolThread, public TIntrusiveNode<> {
 public:
  struct Identity {
    TProtocolType type;
    const char* name;
    bool accepts_devices;
  };

  virtual void InitResources();  // Once.

  TProtocolType type() const { return identity_.type; }
  const char* name() const { return identity_.name; }
  bool accepts_devices() const { return identity_.accepts_devices; }
  IPortIO* port() const { return port_; }
  CProtocolManager* manager() const { return manager_; }
  int updates_queued() const { return updates_.in_use(); }

  // ---- What the peer asks or tells ----

  virtual bool ReceiveRouteTake(TSrcDest source, TSrcDest dest, TLevel levels);
  virtual bool ReceiveRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels);
  virtual bool ReceiveInterrogate(TSrcDest dest, TLevel levels);
  virtual bool ReceiveInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels);
  virtual bool ReceiveLockTake(TSrcDest dest, TDestLock lock);
  virtual bool ReceiveLockUpdate(TSrcDest dest, TDestLock lock);
  virtual bool ReceiveLockInterrogate(TSrcDest dest);
  virtual bool ReceiveSalvo(int salvo);

  bool IsDestLocked(TSrcDest dest) const;
  TSrcDest GetRouteSource(TSrcDest dest, u32 level) const;

  // ---- What this port serves and controls, and how its peer numbers things ----

  virtual bool IsValidDestLevel(TSrcDest /*dest*/, u32 /*level*/) const { return true; }
  virtual bool IsValidDest(TSrcDest /*dest*/) const { return true; }
  virtual bool IsControllingLevel(TSrcDest /*dest*/, u32 /*level*/) const { return false; }
  virtual bool IsControllingProtocol(TSrcDest /*dest*/) const { return false; }
  virtual bool AllowUpdateAsTake(TSrcDest /*dest*/, u32 /*level*/) const { return false; }
  virtual bool AllowUpdateAsTakeDest(TSrcDest /*dest*/) const { return false; }
  virtual TSrcDest MapDestIn(TSrcDest dest) const { return dest; }
  virtual TSrcDest MapDestOut(TSrcDest dest) const { return dest; }
  virtual TSrcDest MapSourceIn(TSrcDest source) const { return source; }
  virtual TSrcDest MapSourceOut(TSrcDest source) const { return source; }

  // ---- From the manager, on the thread that made the change ----

  // Only what this protocol would pass on is queued. Only what goes to a router it controls may wait for
  // room.
  void PostRouteTake(TSrcDest dest, TLevel levels, TSrcDest source);
  void PostRouteUpdate(TSrcDest dest, TLevel levels);
  void PostLockTake(TSrcDest dest, TDestLock lock);
  void PostLockUpdate(TSrcDest dest);
  void PostSalvoRequest(int salvo);
  void PostDeviceStatus(int device, int status) { updates_.QueueDeviceStatus(device, status); }

 protected:
  explicit CProtocol(Identity identity) : identity_(identity) {}
  ~CProtocol() = default;

  // For each configuration, before anything else but `InitResources`.
  void Init(CProtocolManager* manager);

  void RunUpdates() override;
  void ProcessShutdown() override;

  // ---- To the peer, from either thread ----

  virtual bool SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) = 0;
  virtual bool SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) = 0;
  virtual bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) = 0;
  virtual bool SendLockTake(TSrcDest dest, TDestLock lock) = 0;
  virtual bool SendLockUpdate(TSrcDest dest, TDestLock lock) = 0;
  virtual bool SendSalvo(int salvo) = 0;

  // ---- One queued update ----

  virtual bool ProcessRouteTake(TSrcDest dest, TLevel levels, TSrcDest source);
  virtual bool ProcessRouteUpdate(TSrcDest dest, TLevel levels);
  virtual bool ProcessLockTake(TSrcDest dest, TDestLock lock);
  virtual bool ProcessLockUpdate(TSrcDest dest);
  virtual bool ProcessSalvoRequest(int salvo);
  virtual bool ProcessDeviceStatus(int /*device*/, int /*status*/) { return false; }

  void ReportDeviceStatus(int device, bool online);

  // Takes each crosspoint of a stored salvo as if the peer had asked for it.
  void FireSalvo(int salvo);

  CXptTable& table() const;

 private:
  friend class CProtocolManager;

  using RouteSender = bool (CProtocol::*)(TSrcDest source, TSrcDest dest, TLevel levels);

  // What a change of the table means for this peer.
  struct Consequence {
    TLevel takes;
    TLevel tallies;
  };

  bool IsBridge() const { return table().systemMode == TSystemMode::BRIDGE; }
  TLevel ValidOf(TSrcDest dest, TLevel levels) const;
  TLevel ControlledOf(TSrcDest dest, TLevel levels) const;
  Consequence ConsequenceOf(TSrcDest dest, TLevel levels) const;
  TLevel TakeLevelsOf(TSrcDest dest, TLevel levels) const;
  bool PassesLockTakes(TSrcDest dest) const { return IsValidDest(dest) && IsControllingProtocol(dest); }
  bool LockUpdateWanted(TSrcDest dest) const { return IsValidDest(dest) && dest < SC_MAX_DESTS; }
  void SendBySource(RouteSender send, TSrcDest dest, TLevel levels);
  bool TakeUnlessConfirming(const char* what, TSrcDest source, TSrcDest dest, TLevel levels);
  bool PassRouteTake(TSrcDest source, TSrcDest dest, TLevel levels);
  bool PassLockTake(TSrcDest dest, TDestLock lock);

  const Identity identity_;
  bool Initd = false;
  IPortIO* port_ = nullptr;
  CProtocolManager* manager_ = nullptr;
  CUpdateManager updates_;
};

}  // namespace zmx
