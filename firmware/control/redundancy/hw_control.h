// Decides whether this controller is in control; its partner does the same for itself. They tell each other
// their state every two seconds and decide every six. The one that hears more system controllers is
// preferred, and of two that hold control and hear as many, the top card keeps it.
//
// It is driven by the 60 Hz reference, in the FPGA's interrupt thread. One mutex guards all of it.
#pragma once

#include <array>

#include "kernel/mutex.h"
#include "kernel/trace_limit.h"
#include "router/take/route_types.h"
#include "rpc/status_rpc.h"

namespace zmx {

class HwControl final : public IRpcListener, Pinned {
 public:
  // In frames of the 60 Hz reference, 30 to the second.
  static constexpr u32 DECISION_PERIOD = 180;
  static constexpr u32 STATUS_PERIOD = 60;
  static constexpr u32 BOTTOM_CARD_DELAY = 90;  // So that, started together, the top card decides first.
  static constexpr u32 RELEASE_DELAY = 60;      // So that the partner decides before the one that gave up.

  void Init(u64 own_id);
  void Tick(TSwitchReference reference, u32 frame_number);

  // Asks the partner to give up. This controller then takes control at its next decision.
  void ForceTakeControl();
  void ReleaseControl();

  void OnRpcCall(const RpcCall& call, RpcPeer caller) override;

 private:
  // A peer is alive for as long as it is heard in every decision period.
  struct Presence {
    bool alive = false;
    bool heard = false;

    void Hear() { alive = heard = true; }
    void EndPeriod() {
      alive = heard;
      heard = false;
    }
  };

  // A system controller that was not heard for a whole decision period leaves its entry to another, or a
  // host that posed once as four of them would keep out every real one for good.
  struct SystemController {
    u64 id = 0;  // 0: never used.
    u32 value = 0;
    Presence presence;

    bool IsFree() const { return id == 0 || (!presence.alive && !presence.heard); }
  };

  void TraceHeartbeat(RpcPeer caller);
  void TraceUnknownCall(u32 procedure, RpcPeer caller);

  void OnStatus(const FcStatus& status);
  void OnReleaseRequest(u64 requester);
  void OnHeartbeat(const ControllerHeartbeat& heartbeat);

  void Decide();
  void DecideWithPartnerStandingBy();
  void DecideWithPartnerSilent();
  void DecideWithPartnerInControl();

  void GoInControl();
  void GiveUpControl();
  void SendStatus();
  u32 SystemControllersHeard() const;

  kthread_mutex mutex_;
  bool started_ = false;

  u64 own_id_ = 0;
  bool in_control_ = false;
  std::array<SystemController, 4> system_controllers_;

  RpcPartner partner_;
  std::optional<u64> remote_id_;  // Nothing before its first status.
  u32 remote_flags_ = 0;
  u32 remote_count_ = 0;
  Presence remote_;

  u32 frames_since_decision_ = 0;
  u32 frames_since_status_ = 0;
  u32 extra_delay_ = 0;

  // Anyone may send these: a stranger's flood gets a few lines a second. A system controller sends four
  // heartbeats a second, and each of them is traced.
  static constexpr u32 HEARTBEAT_LINES_PER_SECOND = 8;
  TraceLimitBySender heartbeat_trace_ = TraceLimitBySender(HEARTBEAT_LINES_PER_SECOND);
  TraceLimit unknown_call_trace_ = TraceLimit(1);

  CStatusClient client_;
  CStatusServer partner_server_;
  CStatusServer heartbeat_server_;
};

}  // namespace zmx
