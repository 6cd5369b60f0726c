/*
 * Settles which of two controller cards is in control, from the partner's status messages and the
 * number of system controllers that each card hears. `Tick` drives the periodic work: it makes the
 * decisions and sends this card's status. Incoming calls arrive in `OnRpcCall` and mostly just
 * update what the next decision looks at; a release request from the partner gives up control at
 * once. The decision state is shared under `mutex_`, and `Tick` does nothing until `Init` has set
 * `started_`.
 */
#include "control/redundancy/hw_control.h"

#include <algorithm>

#include "board/card_state.h"
#include "board/panel/board_inputs.h"
#include "board/panel/leds.h"
#include "board/platform_services.h"
#include "control/redundancy/control_state.h"
#include "kernel/print.h"
#include "kernel/trace.h"

namespace zmx {
namespace {

// Decisions fall on every fifth frame number, statuses on every second.
constexpr u32 DECISION_GRID = 5;
constexpr u32 STATUS_GRID = 2;

HwControl hw_control;

void trace(const char* line) { trace_printf(TRACE_FC_REDUNDANCY, "%s", line); }

}  // namespace

void set_boot_complete() {
  mark_boot_complete();
  hw_control.Init(fc_read_uid());
}

void hw_control_tick(TSwitchReference reference, u32 frame_count) { hw_control.Tick(reference, frame_count); }

void take_control_button_held() { hw_control.ForceTakeControl(); }

void HwControl::Init(u64 own_id) {
  puts("Init HwControl");
  {
    const MutexLock hold(mutex_);
    own_id_ = own_id;
    partner_.Load();
    // Lengthens only the wait for the first decision, so that after a common start the primary
    // card decides before the other one.
    extra_delay_ = CPlatformServices::IsPrimaryCard() ? 0 : BOTTOM_CARD_DELAY;
    // Makes the first status due at once, on the next even frame number, instead of a full period
    // later.
    frames_since_status_ = STATUS_PERIOD;
    client_.init();
    started_ = true;
  }
  // The servers start when the state is complete and the lock released, for their calls lead to
  // handlers that take `mutex_` themselves.
  partner_server_.Init(this, RPC_PARTNER_INTERFACE, STATUS_RPC_PORT, RPC_SERVER_PRIORITY);
  heartbeat_server_.Init(this, RPC_CARD_INTERFACE, HEARTBEAT_RPC_PORT, RPC_SERVER_PRIORITY);
}

void HwControl::Tick(TSwitchReference reference, u32 frame_number) {
  if (reference != REFERENCE_60HZ) return;
  const MutexLock hold(mutex_);
  if (!started_) return;

  // The counter tells that a decision is due, the grid picks the frame: one that falls due at
  // frame 12 is made at 15. The comparison is `>=` so that it stays due until then.
  if (frames_since_decision_ >= DECISION_PERIOD + extra_delay_ && frame_number % DECISION_GRID == 0) {
    frames_since_decision_ = 0;
    // Cleared before `Decide`, because `GiveUpControl` may set a new delay in there, which
    // clearing afterwards would lose.
    extra_delay_ = 0;
    Decide();
  }
  if (frames_since_status_ >= STATUS_PERIOD && frame_number % STATUS_GRID == 0) {
    frames_since_status_ = 0;
    SendStatus();
  }
  // Counting after the checks turns a reset to 0 into 1 within the same tick, so a period of n is
  // reached exactly n ticks later.
  ++frames_since_decision_;
  ++frames_since_status_;
}

// The periods are closed first, since the cases below and `SystemControllersHeard` go by `alive`.
// The partner's last reported flag is tested before its presence: a partner that last reported
// standing by is treated so even if it has been silent since.
void HwControl::Decide() {
  remote_.EndPeriod();
  for (SystemController& entry : system_controllers_) entry.presence.EndPeriod();

  if ((remote_flags_ & FC_FLAG_IN_CONTROL) == 0)
    DecideWithPartnerStandingBy();
  else if (!remote_.alive)
    DecideWithPartnerSilent();
  else
    DecideWithPartnerInControl();
}

void HwControl::DecideWithPartnerStandingBy() {
  if (in_control_) return trace("FC_RED: Remote not in control. This card is already in control\n");
  trace("FC_RED: Remote not in control. Take control\n");
  // Set ahead of `GoInControl`, because `SendStatus` reads it for the flag that it sends.
  in_control_ = true;
  SendStatus();  // First, for the partner may be about to decide the same.
  GoInControl();
}

void HwControl::DecideWithPartnerSilent() {
  if (in_control_) return trace("FC_RED: Remote was in-control.But not alive. This card is in control\n");
  trace("FC_RED: Remote was in-control.But not alive. Take control\n");
  GoInControl();
  SendStatus();
}

// When both are in control, the card that hears more system controllers keeps it, and on a tie the
// primary card does: a primary that hears 2 gives up to a partner that hears 3. When only the
// partner is in control, this card asks for a release if it hears strictly more, so a tie leaves
// control where it is. It takes nothing here; that follows in a later decision, once the partner
// reports standing by.
void HwControl::DecideWithPartnerInControl() {
  trace("FC_RED: Remote is in-control.\n");
  const u32 own_count = SystemControllersHeard();
  if (in_control_) {
    trace("FC_RED: Both are in control.\n");
    if (own_count > remote_count_ || (own_count == remote_count_ && CPlatformServices::IsPrimaryCard()))
      return;
    trace("FC_RED: This is secondary card.Give up control.\n");
    GiveUpControl();
  } else if (own_count > remote_count_) {
    trace("FC_RED: This FC can see mor SCs. Request Release Control\n");
    client_.RequestReleaseControl(own_id_);
  }
}

void HwControl::GoInControl() {
  in_control_ = true;
  fc_set_in_control(true);
  led_on(LED_IN_CONTROL);
}

// Callers hold `mutex_`. The flag falls first, so that the status sent below already says standing
// by.
void HwControl::GiveUpControl() {
  in_control_ = false;
  if (CPlatformServices::GetInControl()) {
    fc_set_in_control(false);
    led_off(LED_IN_CONTROL);
  }
  SendStatus();
  // The wait starts over with `RELEASE_DELAY` on top, which leaves the partner time to take over
  // and report it. A decision before that would find the partner standing by and take control
  // straight back.
  frames_since_decision_ = 0;
  extra_delay_ = RELEASE_DELAY;
}

void HwControl::SendStatus() {
  client_.SendStatus(own_id_, in_control_ ? FC_FLAG_IN_CONTROL : 0, SystemControllersHeard());
}

// An entry that has fallen silent keeps its id, but is not counted.
u32 HwControl::SystemControllersHeard() const {
  return static_cast<u32>(std::ranges::count_if(system_controllers_, [](const SystemController& entry) {
    return entry.id != 0 && entry.presence.alive;
  }));
}

// Only asks the partner to let go. Control itself is taken by a later `Decide`, when the partner's
// status shows it standing by.
void HwControl::ForceTakeControl() {
  const MutexLock hold(mutex_);
  if (in_control_) return trace("FC_RED: ForceTakeControl. Already in control\n");
  trace("FC_RED: ForceTakeControl\n");
  if (!started_) return;  // There is no way to the partner yet.
  client_.RequestReleaseControl(own_id_);
  trace("FC_RED: Sent RequestReleaseControl\n");
}

void HwControl::ReleaseControl() {
  const MutexLock hold(mutex_);
  if (!in_control_) return trace("FC_RED: ReleaseControl(): This FC already not in-control\n");
  GiveUpControl();
  trace("FC_RED: ReleaseControl(): Control Released\n");
}

void HwControl::OnRpcCall(const RpcCall& call, RpcPeer caller) {
  switch (call.procedure) {
    // A stranger's calls get only bounded trace lines, or a flood of them would hold the console.
    case RPC_PROC_FC_STATUS:
      if (const auto status = parse_status(call.arguments); status && partner_.Sent(caller, call.procedure)) {
        trace("FC_RED: RPC_PROC_FC_STATUS received\n");
        OnStatus(*status);
      }
      break;
    case RPC_PROC_FC_RELEASE_CONTROL:
      if (const auto id = parse_release_request(call.arguments);
          id && partner_.Sent(caller, call.procedure)) {
        trace("FC_RED: RPC_PROC_FC_RELEASE_CONTROL received\n");
        OnReleaseRequest(*id);
      }
      break;
    case RPC_PROC_CONTROLLER_HEARTBEAT:
      TraceHeartbeat(caller);
      if (const auto heartbeat = parse_heartbeat(call.arguments)) OnHeartbeat(*heartbeat);
      break;
    default:
      TraceUnknownCall(call.procedure, caller);
  }
}

void HwControl::TraceHeartbeat(RpcPeer caller) {
  // Nothing means that no line is due now, 0 that none was skipped since the last, and a larger
  // number how many were.
  const std::optional<u32> untraced = heartbeat_trace_.Take(TRACE_FC_REDUNDANCY, caller.address);
  if (!untraced) return;
  if (*untraced == 0) return trace("FC_RED: RPC_PROC_CONTROLLER_HEARTBEAT received\n");
  trace_printf(TRACE_FC_REDUNDANCY,
               "FC_RED: RPC_PROC_CONTROLLER_HEARTBEAT received from %s, and %u more since the last line\n",
               dotted_quad(caller.address).c_str(), *untraced);
}

void HwControl::TraceUnknownCall(u32 procedure, RpcPeer caller) {
  const std::optional<u32> untraced = unknown_call_trace_.Take(TRACE_FC_REDUNDANCY);
  if (!untraced) return;
  if (*untraced == 0) return trace_printf(TRACE_FC_REDUNDANCY, "Unknown proc id %d\n", procedure);
  trace_printf(TRACE_FC_REDUNDANCY, "Unknown proc id %d from %s, and %u more since the last line\n",
               procedure, dotted_quad(caller.address).c_str(), *untraced);
}

void HwControl::OnStatus(const FcStatus& status) {
  const MutexLock hold(mutex_);
  remote_id_ = status.id;
  remote_flags_ = status.flags;
  // A status may come without a count, and then the last known one stands.
  remote_count_ = status.controllers_heard.value_or(remote_count_);
  remote_.Hear();
  trace_printf(TRACE_FC_REDUNDANCY, "FC_RED: Remote comms received status = %x, no.sc = %x\n", remote_flags_,
               remote_count_);
}

void HwControl::OnReleaseRequest(u64 requester) {
  {
    const MutexLock hold(mutex_);
    // Only the sender of the last accepted status can ask for a release.
    if (remote_id_ != requester) return;
  }
  // Called after the block has released the lock, since `ReleaseControl` takes `mutex_` itself.
  ReleaseControl();
}

void HwControl::OnHeartbeat(const ControllerHeartbeat& heartbeat) {
  const MutexLock hold(mutex_);
  auto entry = std::ranges::find(system_controllers_, heartbeat.id, &SystemController::id);
  // A known id is looked for before a free entry, so a system controller does not fill two entries
  // and count twice.
  if (entry == system_controllers_.end())
    entry = std::ranges::find_if(system_controllers_, &SystemController::IsFree);
  if (entry == system_controllers_.end()) return;  // A fifth system controller, while four are heard.
  entry->id = heartbeat.id;
  entry->value = heartbeat.value;
  entry->presence.Hear();
}

}  // namespace zmx
