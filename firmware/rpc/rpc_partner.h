// The partner controller, as the calls that keep the two controllers in step know it: by its address in the
// settings (read once, before the servers start) and by the network between the controllers, where it sits.
#pragma once

#include "kernel/trace_limit.h"
#include "rpc/rpc_socket.h"

namespace zmx {

class RpcPartner {
 public:
  void Load();

  // Whether the call came from the partner. Any other sender is traced, but for this controller itself,
  // which hears its own broadcasts at every frame. Without a partner address, anyone on the network between
  // the controllers may be the partner, so that a pair whose address is yet to be entered stays in step.
  // Belongs to the thread that receives the calls.
  bool Sent(RpcPeer caller, u32 procedure);

 private:
  void TraceDropped(RpcPeer caller, u32 procedure);

  u32 address_ = 0;  // 0 when it is not set.
  u32 own_address_ = 0;

  // A stranger can send a thousand calls a second, and the console prints a few hundred lines at most.
  TraceLimit trace_limit_ = TraceLimit(1);
};

}  // namespace zmx
