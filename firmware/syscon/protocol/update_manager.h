// The changes that one protocol has yet to pass to its peer. Any thread queues; the protocol's update thread
// takes. A newer change replaces an older one, and a full queue makes its producers wait.
#pragma once

#include <array>
#include <optional>

#include "base/intrusive_list.h"
#include "board/platform_services.h"
#include "syscon/core_types.h"

namespace zmx {

inline constexpr int MAX_ACTIVE_UPDATES_PER_PROTOCOL = 1200;

enum TUpdateKind : u8 {
  UPDATE_ROUTE_TAKE,
  UPDATE_ROUTE_UPDATE,
  UPDATE_LOCK_TAKE,
  UPDATE_LOCK_UPDATE,
  UPDATE_SALVO_REQUEST,
  UPDATE_DEVICE_STATUS,
};

struct TUpdate {
  TUpdateKind kind{};
  TSrcDest destination = 0;
  TLevel levels = 0;
  int value = 0;   // The source, lock, salvo or device.
  int status = 0;  // The device's.
};

class CUpdateManager : Pinned {
 public:
  void InitResources();
  void Init(bool coalesce);  // Empties the queue.
  void Shutdown();           // Releases every thread that waits, until the next `Init`.

  // False, and nothing is queued, after `Shutdown`.
  bool QueueRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
    return Queue({UPDATE_ROUTE_TAKE, dest, levels, source});
  }
  bool QueueRouteUpdate(TSrcDest dest, TLevel levels) { return Queue({UPDATE_ROUTE_UPDATE, dest, levels}); }
  bool QueueLockTake(TSrcDest dest, TDestLock lock) { return Queue({UPDATE_LOCK_TAKE, dest, 0, lock}); }
  bool QueueLockUpdate(TSrcDest dest) { return Queue({UPDATE_LOCK_UPDATE, dest}); }
  bool QueueSalvoRequest(int salvo) { return Queue({UPDATE_SALVO_REQUEST, SC_MAX_DESTS, 0, salvo}); }
  bool QueueDeviceStatus(int device, int status) {
    return Queue({UPDATE_DEVICE_STATUS, SC_MAX_DESTS, 0, device, status});
  }

  // Waits for a post. Nothing when its update has been replaced, and on shutdown.
  std::optional<TUpdate> GetNextUpdate();

  int in_use() const { return queue_.GetCount(); }

 private:
  struct Record : TIntrusiveNode<> {
    TUpdate update;
  };

  bool Queue(const TUpdate& update);

  // All under the mutex.
  Record* AllocUpdate();
  void QueueUpdate(Record* record);
  void Supersede(const TUpdate& newer);
  void Free(Record* record);

  bool _Init = false;
  PlatformMutexType mutex_;
  std::array<Record, MAX_ACTIVE_UPDATES_PER_PROTOCOL> records_;
  TIntrusiveList<Record> queue_;
  TIntrusiveList<Record> FreeUpdates;
  PlatformSemaphoreType queued_;
  PlatformSemaphoreType freed_;
  int waiting_ = 0;
  bool coalesce_ = false;
  bool shutdown_ = false;
};

}  // namespace zmx
