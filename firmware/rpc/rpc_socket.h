// The UDP endpoint under an RPC server or client. One thread receives; any thread may send.
#pragma once

#include <span>

#include "net/netcfg.h"
#include "net/udp.h"

namespace zmx {

// Interfaces are the indexes of the Ethernet units.
inline constexpr int RPC_ANY_INTERFACE = -1;
inline constexpr int RPC_CARD_INTERFACE = NETWORK_BACKPLANE_B;
inline constexpr int RPC_PARTNER_INTERFACE = NETWORK_INTER_FC;

// Addresses are numbers: 10.10.1.201 is 0x0A0A01C9.
struct RpcPeer {
  u32 address = 0;
  u16 port = 0;
  int interface = RPC_ANY_INTERFACE;  // That a call came in by; a send ignores it.
};

class RpcSocket : Pinned {
 public:
  // Both print what failed, under the owner's name. Port 0 lets the stack choose.
  bool Open(const char* owner);
  bool Bind(const char* owner, int interface, u16 port);

  int JoinGroup(u32 group, int interface);  // 0, or the stack's error code.

  bool SendTo(RpcPeer peer, std::span<const u8> datagram);

  // Both return the part of the buffer that was filled; nothing when the time ran out.
  std::span<u8> Receive(std::span<u8> buffer, RpcPeer& sender);
  std::span<u8> ReceiveWithin(u32 timeout_ms, std::span<u8> buffer, RpcPeer& sender);

 private:
  udp_endpoint endpoint_;
  bool open_ = false;
};

}  // namespace zmx
