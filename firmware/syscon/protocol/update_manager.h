// The changes that one protocol has yet to pass to its peer. Any thread queues; the protocol's update thread
// takes. A newer change replaces an older one. A full queue makes a request wait; a change of state that
// finds it full is owed instead, so that a peer that lags behind holds up no one.
#pragma once

#include <array>
#include <optional>

#include "base/intrusive_list.h"
#include "base/ring.h"
#include "board/platform_services.h"
#include "syscon/core_types.h"

namespace zmx {

inline constexpr int MAX_ACTIVE_UPDATES_PER_PROTOCOL = 1200;
inline constexpr int MAX_OWED_DEVICES = 256;  // Devices are numbered by one byte.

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

// What a full queue does with an update. A request that a router acts on waits for room, so that none is lost
// or overtaken. A report of state is owed: the peer is told that state, once, as it is when its turn comes.
enum class TDelivery : u8 { REQUEST, STATE };

class CUpdateManager : Pinned {
 public:
  void InitResources();
  void Init(bool coalesce);  // Empties the queue and what is owed.
  void Shutdown();           // Releases every thread that waits, until the next `Init`.

  // False, and nothing is queued, after `Shutdown`.
  bool QueueRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
    return Queue({UPDATE_ROUTE_TAKE, dest, levels, source}, TDelivery::REQUEST);
  }
  bool QueueRouteUpdate(TSrcDest dest, TLevel levels, TDelivery delivery) {
    return Queue({UPDATE_ROUTE_UPDATE, dest, levels}, delivery);
  }
  bool QueueLockTake(TSrcDest dest, TDestLock lock) {
    return Queue({UPDATE_LOCK_TAKE, dest, 0, lock}, TDelivery::REQUEST);
  }
  bool QueueLockUpdate(TSrcDest dest, TDelivery delivery) {
    return Queue({UPDATE_LOCK_UPDATE, dest}, delivery);
  }
  bool QueueSalvoRequest(int salvo) {
    return Queue({UPDATE_SALVO_REQUEST, SC_MAX_DESTS, 0, salvo}, TDelivery::REQUEST);
  }
  bool QueueDeviceStatus(int device, int status) {
    return Queue({UPDATE_DEVICE_STATUS, SC_MAX_DESTS, 0, device, status}, TDelivery::STATE);
  }

  // Waits for a post: the oldest queued update, or once the queue is empty the oldest owed one. Nothing when
  // its update has been replaced, and on shutdown.
  std::optional<TUpdate> GetNextUpdate();

  // Queued and owed.
  int in_use() const { return queue_.GetCount() + owed_.count(); }

 private:
  struct Record : TIntrusiveNode<> {
    TUpdate update;
  };

  // Each destination and device once, oldest first, with what changed since it was owed.
  class Owed {
   public:
    // True when it adds an update for the update thread to take.
    bool Add(const TUpdate& update);
    std::optional<TUpdate> Take();  // A destination's tallies before its lock.
    void Clear();
    int count() const { return count_; }
    static bool Holds(const TUpdate& update);

   private:
    struct Destination {
      TLevel levels = 0;
      bool lock = false;
      int updates() const { return (levels != 0 ? 1 : 0) + (lock ? 1 : 0); }
    };
    struct Device {
      bool owed = false;
      int status = 0;
    };
    // Destinations by their number, then devices.
    static constexpr size_t ITEMS = SC_MAX_DESTS + MAX_OWED_DEVICES;

    Ring<u16, ITEMS> order_;
    std::array<Destination, SC_MAX_DESTS> destinations_{};
    std::array<Device, MAX_OWED_DEVICES> devices_{};
    int count_ = 0;
  };

  bool Queue(const TUpdate& update, TDelivery delivery);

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
  Owed owed_;
  PlatformSemaphoreType queued_;
  PlatformSemaphoreType freed_;
  int waiting_ = 0;
  bool coalesce_ = false;
  bool shutdown_ = false;
};

}  // namespace zmx
