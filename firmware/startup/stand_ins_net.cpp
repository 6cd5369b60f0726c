#include "base/assert.h"
#include "net/socket.h"
#include "net/udp.h"

namespace zmx {

[[gnu::weak]] decltype(recv_cancel(0)) recv_cancel(int) { panic("no network stack"); }
[[gnu::weak]] decltype(recv_complete(0)) recv_complete(int) { panic("no network stack"); }
[[gnu::weak]] int udp_recvfrom(udp_endpoint*, std::span<u8>, sockaddr*) { panic("no network stack"); }
[[gnu::weak]] int udp_recvfrom_nowait(udp_endpoint*, std::span<u8>, sockaddr*) { panic("no network stack"); }

}  // namespace zmx
