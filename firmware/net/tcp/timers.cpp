#include "net/tcp/timers.h"

#include "net/debug_print.h"
#include "net/ip.h"
#include "net/socket.h"
#include "net/tcp/congestion.h"
#include "net/tcp/output.h"

namespace zmx {
namespace {

// Each of these returns whether the connection still exists.

bool time_out(tcpcb& tp) {
  tcp_drop(tp, NET_ETIMEDOUT);
  return false;
}

bool retransmit(tcpcb& tp) {
  if (tp.backoffs == TCP_MAX_BACKOFFS) return time_out(tp);
  tcp_back_off(tp);
  net_printf("*** TCP RETX --> %s:%u\n", dotted_quad(tp.pcb->foreign.address).c_str(), tp.pcb->foreign.port);
  tcp_output(tp);
  return true;
}

// A peer may keep its window closed for as long as it likes, but only while it answers the probes: one that
// has gone away would keep the connection for ever, and with it a closed socket's record.
bool probe_window(tcpcb& tp) {
  if (tp.t_idle >= TCP_MAX_IDLE_TICKS) return time_out(tp);
  tcp_setpersist(tp);
  tcp_output(tp, true);
  return true;
}

bool keep_alive(tcpcb& tp) {
  if (tp.t_state < TcpState::ESTABLISHED) return time_out(tp);
  if (tp.t_state != TcpState::ESTABLISHED || !tp.so().Has(NET_SO_KEEPALIVE)) {
    tp.t_timer[TCPT_KEEP] = TCP_KEEP_IDLE_TICKS;
    return true;
  }
  if (tp.t_idle >= TCP_KEEP_IDLE_TICKS + TCP_MAX_IDLE_TICKS) return time_out(tp);
  tcp_send_control(tp, FLAG_ACK, tp.snd_una - 1u);  // It is old, so the peer must answer it.
  tp.t_timer[TCPT_KEEP] = TCP_KEEP_INTERVAL_TICKS;
  return true;
}

bool end_waiting(tcpcb& tp) {
  if (tp.t_state != TcpState::TIME_WAIT && tp.t_idle <= TCP_MAX_IDLE_TICKS) {
    tp.t_timer[TCPT_2MSL] = TCP_KEEP_INTERVAL_TICKS;
    return true;
  }
  tcp_close(tp);
  return false;
}

// A peer may keep any state alive for as long as it likes, by answering the probes of a closed window, by
// acknowledging again and again, or by repeating its FIN into TIME_WAIT. Only the user may wait that long.
bool give_up_when_abandoned(tcpcb& tp) {
  const Socket& so = tp.so();
  if (!so.Is(SS_NOFDREF) || so.so_head != nullptr || ++tp.t_abandoned < TCP_ABANDONED_TICKS) return true;
  if (tp.t_state == TcpState::TIME_WAIT) {
    tcp_close(tp);
  } else {
    tcp_drop(tp, NET_ETIMEDOUT);
  }
  return false;
}

constexpr std::array<bool (*)(tcpcb&), TCPT_COUNT> ON_EXPIRY = {retransmit, probe_window, keep_alive,
                                                                end_waiting};

void tick(tcpcb& tp) {
  tp.challenges = 0;
  for (size_t timer = 0; timer < TCPT_COUNT; ++timer)
    if (tp.t_timer[timer] != 0 && --tp.t_timer[timer] == 0 && !ON_EXPIRY[timer](tp)) return;
  if (!give_up_when_abandoned(tp)) return;
  ++tp.t_idle;
  if (tp.t_rtt != 0) ++tp.t_rtt;
}

}  // namespace

void tcp_slowtimo() {
  const StackLock hold;
  const LoopbackDelay until_done;
  for (inpcb& pcb : in_pcbs()) tick(*pcb.tp);
}

void tcp_fasttimo() {
  const StackLock hold;
  const LoopbackDelay until_done;
  for (inpcb& pcb : in_pcbs()) {
    tcpcb& tp = *pcb.tp;
    if (!std::exchange(tp.ack_delayed, false)) continue;
    tp.ack_now = true;
    tcp_output(tp);
  }
}

}  // namespace zmx
