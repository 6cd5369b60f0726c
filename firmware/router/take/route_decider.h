// Decides at which switching point a change takes effect: a request is filed under a frame count, and
// released at the first switching point past that frame. Both controllers file the same requests under the
// same counts, and so switch together. A partner's request that comes after that switching point is released
// at once, unless a later change of its destination has been released meanwhile. Its owner does the locking.
#pragma once

#include "base/intrusive_list.h"
#include "router/take/xpt_batch.h"

namespace zmx {

// By reference.
using FrameCounts = std::array<u32, SWITCHING_REFS>;

class CRouteDecider {
 public:
  void Init() { _Initd = true; }

  void SetSwitchingReference(TSrcDest dest, TSwitchReference reference);
  TSwitchReference GetSwitchingReference(TSrcDest destination) const { return references_[destination]; }

  // Of two requests for one destination, level and frame, that with the lower priority value counts, in the
  // place that its controller gave it; of equals, the later. The first files under the current frame, the
  // second under the sender's; false when the second came too late to count.
  void SetXptRequest(Crosspoint crosspoint, TLevelIdx level, u32 priority) {
    _SetXpt(crosspoint, level, priority, frame_counts_);
  }
  bool ReceiveSetXpt(Crosspoint crosspoint, TLevelIdx level, u32 priority, FrameCounts counts);

  bool HasRequest(TSrcDest destination, TLevelIdx level) const;

  void OnFrameSync(TSwitchReference reference, u32 frame_count);
  void OnSwitchPoint(TSwitchReference reference, u32 frame_count);

  const FrameCounts& frame_counts() const { return frame_counts_; }

 protected:
  CRouteDecider() = default;
  ~CRouteDecider() = default;

  // A request has fallen due, with the priority that it was filed with. They come in the order in which they
  // were filed.
  virtual void SendXptUpdate(TSrcDest output, TSrcDest source, TLevelIdx level, u32 priority) = 0;

 private:
  // It divides both references' frame rates, so neighbouring frames never share a bucket.
  static constexpr u32 BUCKETS = 5;
  // A partner's frame count may run this far ahead of this controller's.
  static constexpr u32 FRAMES_AHEAD = 2;

  // Filed while it is in a reference's list.
  struct TXptRequest : TIntrusiveNode<> {
    Crosspoint crosspoint{};
    u32 priority = 0;
    u8 frame_count = 0;
    TLevelIdx level = LEVEL_VIDEO;
  };

  // When a destination and level last changed: the switching point of its reference, counted from the start,
  // and the priority of the request.
  struct Change {
    u64 point = 0;
    u32 priority = ~0u;
  };

  void _SetXpt(Crosspoint crosspoint, TLevelIdx level, u32 priority, FrameCounts counts);

  bool _Initd = false;
  FrameCounts frame_counts_{};
  FrameCounts switch_point_counts_{};
  std::array<u64, SWITCHING_REFS> switch_points_{};
  std::array<TSwitchReference, MAX_DESTS> references_{};
  std::array<TIntrusiveList<TXptRequest>, SWITCHING_REFS> filed_;

  // A record for every request that can exist, so filing never runs out.
  TXptRequest requests_[MAX_DESTS][MAX_LEVS][BUCKETS];
  Change last_changes_[MAX_DESTS][MAX_LEVS];
};

}  // namespace zmx
