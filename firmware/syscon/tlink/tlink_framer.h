// Sends and receives Tlink packets on a stream port. It has no lock: its protocol sees to that.
#pragma once

#include "syscon/ports/port_io.h"
#include "syscon/tlink/tlink_packet.h"

namespace zmx {

class CTlinkFramer {
 public:
  void Init(IStreamPortIO* port);
  void ResetReceive() { receiver_.Reset(); }

  // A packet's gap is the time for its answer: the next send sleeps out what is left of it, unless a packet
  // has been received meanwhile. Half a packet from before is forgotten, for it cannot be the answer.
  bool Send(const TlinkWire& packet, u32 gap_ms = 0);

  // The packet lasts until the next call. One that is under way at the time-out is completed by a later call.
  std::optional<TTlinkPacket> Receive(u32 timeout_ms);

 private:
  IStreamPortIO* port_ = nullptr;
  TlinkReceiver receiver_;
  u32 last_send_ = 0;
  u32 pending_gap_ = 0;
};

}  // namespace zmx
