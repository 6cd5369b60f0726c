#include "net/tcp/user_requests.h"

#include "kernel/time_base.h"
#include "net/ip.h"
#include "net/socket.h"
#include "net/tcp/connection.h"
#include "net/tcp/output.h"

namespace zmx {
namespace {

using enum TcpState;

NetError start_listening(tcpcb& tp) {
  if (tp.t_state > LISTEN) return NET_EINVAL;
  if (tp.pcb->local.port == 0) in_pcbbind(*tp.pcb, {});
  tp.t_state = LISTEN;
  return NET_OK;
}

NetError start_connecting(tcpcb& tp, const sockaddr& peer) {
  if (tp.t_state != CLOSED) return NET_EINVAL;
  if (const NetError error = in_pcbconnect(*tp.pcb, peer)) return error;
  soisconnecting(tp.so());
  tcp_begin_handshake(tp, SYN_SENT, tcp_next_iss(*tp.pcb));
  const NetError error = tcp_output(tp);
  if (error != NET_OK) tcp_close(tp);  // Or it would go on trying after the user was told that it failed.
  return error;
}

// The FIN follows what is still in the send ring.
NetError finish_sending(tcpcb& tp) {
  switch (tp.t_state) {
    case ESTABLISHED:
      tp.t_state = FIN_WAIT_1;
      break;
    case CLOSE_WAIT:
      tp.t_state = LAST_ACK;
      break;
    case FIN_WAIT_2:
      tcp_enter_fin_wait_2(tp);
      break;
    case TIME_WAIT:
      soisdisconnected(tp.so());
      break;
    default:
      break;
  }
  return tcp_output(tp);
}

// Our FIN has gone, or is about to, and the connection cannot end before the peer answers.
bool waits_on_peer(TcpState state) {
  return state == FIN_WAIT_1 || state == CLOSING || state == LAST_ACK || state == FIN_WAIT_2;
}

// One in FIN_WAIT_2 has had all that it sent acknowledged, so a reset loses nothing of it; the others may
// still be delivering their last data. Among equals, the one closed first.
bool gives_way_first(const tcpcb& one, const tcpcb& other) {
  const bool one_delivered = one.t_state == FIN_WAIT_2;
  if (one_delivered != (other.t_state == FIN_WAIT_2)) return one_delivered;
  return static_cast<s32>(one.so().closed_order - other.so().closed_order) < 0;
}

NetError disconnect(tcpcb& tp) {
  if (tp.t_state < ESTABLISHED) {
    tcp_close(tp);
  } else if (tp.so().Has(NET_SO_LINGER) && tp.so().so_linger == 0) {
    tcp_drop(tp, NET_OK);
  } else {
    soisdisconnecting(tp.so());
    return finish_sending(tp);
  }
  return NET_OK;
}

NetError shut_down(tcpcb& tp) {
  if (tp.t_state < ESTABLISHED) return disconnect(tp);
  socantsendmore(tp.so());
  return finish_sending(tp);
}

}  // namespace

void tcp_init() { in_pcbinit(static_cast<u32>(tb_now())); }

NetError tcp_usrreq(Socket& so, TcpRequest request, sockaddr* address) {
  net_lock_check();
  if (request != TcpRequest::ATTACH && so.so_pcb == nullptr) return NET_EINVAL;
  const LoopbackDelay until_done;
  inpcb* pcb = so.so_pcb;
  switch (request) {
    case TcpRequest::ATTACH:
      return tcp_attach(so);
    case TcpRequest::BIND:
      return in_pcbbind(*pcb, *address);
    case TcpRequest::LISTEN:
      return start_listening(*pcb->tp);
    case TcpRequest::CONNECT:
      return start_connecting(*pcb->tp, *address);
    case TcpRequest::DETACH:
    case TcpRequest::DISCONNECT:
      return disconnect(*pcb->tp);
    case TcpRequest::SHUTDOWN:
      return shut_down(*pcb->tp);
    case TcpRequest::ABORT:
      tcp_drop(*pcb->tp, NET_ECONNABORTED);
      return NET_OK;
    case TcpRequest::SEND:
    case TcpRequest::RECEIVED:
      return tcp_output(*pcb->tp);
    case TcpRequest::LOCAL_ADDRESS:
      *address = pcb->local;
      return NET_OK;
    case TcpRequest::PEER_ADDRESS:
      *address = pcb->foreign;
      return NET_OK;
  }
  panic("tcp_usrreq");
}

NetError tcp_ctloutput(Socket& so, int option, std::optional<bool> on) {
  if (so.so_pcb == nullptr) return NET_ECONNRESET;
  if (option != NET_TCP_NODELAY) return NET_ENOPROTOOPT;
  if (!on) return NET_EINVAL;
  so.so_pcb->tp->no_delay = *on;
  return NET_OK;
}

bool tcp_reclaim_closed(Reclaim from) {
  tcpcb* oldest = nullptr;
  for (const inpcb& pcb : in_pcbs()) {
    if (pcb.tp->t_state != TIME_WAIT || !pcb.so->IsAbandoned()) continue;
    // Of two that have waited as many ticks, the later in the list was opened first.
    if (oldest == nullptr || pcb.tp->t_timer[TCPT_2MSL] <= oldest->t_timer[TCPT_2MSL]) oldest = pcb.tp;
  }
  if (oldest != nullptr) {
    tcp_close(*oldest);
    return true;
  }
  if (from == Reclaim::TIME_WAIT) return false;
  for (const inpcb& pcb : in_pcbs()) {
    if (!waits_on_peer(pcb.tp->t_state) || !pcb.so->IsAbandoned()) continue;
    if (oldest == nullptr || gives_way_first(*pcb.tp, *oldest)) oldest = pcb.tp;
  }
  // A handshake that nobody finishes would hold its record for 75 s; one from an honest peer ends within a
  // round trip, long before it is the oldest.
  if (oldest == nullptr) {
    for (const inpcb& pcb : in_pcbs()) {
      if (pcb.tp->t_state == SYN_RECEIVED && pcb.so->IsAbandoned())
        oldest = pcb.tp;  // The newest come first.
    }
  }
  if (oldest == nullptr) return false;
  tcp_drop(*oldest, NET_ECONNABORTED);
  return true;
}

}  // namespace zmx
