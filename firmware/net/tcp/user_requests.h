// What the socket layer asks of TCP, with the stack lock held.
#pragma once

#include <optional>

#include "net/address.h"
#include "net/errors.h"

namespace zmx {

struct Socket;

enum class TcpRequest {
  ATTACH,
  BIND,
  LISTEN,
  DETACH,
  ABORT,
  CONNECT,
  DISCONNECT,
  SHUTDOWN,
  SEND,      // There is more in the send ring.
  RECEIVED,  // There is more room in the receive ring.
  LOCAL_ADDRESS,
  PEER_ADDRESS,
};

void tcp_init();

// BIND and CONNECT read the address, and the last two write it. TCP may let go of the socket in any request.
NetError tcp_usrreq(Socket& so, TcpRequest request, sockaddr* address = nullptr);

// Sets an option of TCP's level. `on` is empty when the caller's value was too short.
NetError tcp_ctloutput(Socket& so, int option, std::optional<bool> on);

enum class Reclaim { TIME_WAIT, ANY };

// Frees a socket record that a closed connection holds: one that only sits out TIME_WAIT, or else, with ANY,
// the oldest of those that still wait on their peer (FIN_WAIT_2 first), or else the oldest handshake that
// waits to be finished; the last two are reset. Otherwise a peer that keeps connecting and never closes would
// hold every record for ten minutes, one that sends SYNs from addresses that never answer would hold them
// all for the handshake's limit, and no port could take a connection. False when there was none.
bool tcp_reclaim_closed(Reclaim from);

}  // namespace zmx
