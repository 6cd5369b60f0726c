#include "net/tcp/connection.h"

#include <algorithm>
#include <new>

#include "base/bytes.h"
#include "base/fixed_pool.h"
#include "kernel/time_base.h"
#include "net/ethernet.h"
#include "net/interfaces.h"
#include "net/socket.h"
#include "net/tcp/congestion.h"
#include "net/tcp/output.h"
#include "net/tcp/sequence_key.h"

namespace zmx {
namespace {

constexpr u16 MSS_ON_SUBNET = 1460;
constexpr u16 MSS_DEFAULT = 512;
constexpr u16 MSS_SMALLEST = 32;

constexpr int INHERITED_LINGER_S = 120;

FixedPool<tcpcb, MAX_PCBS> pool;

// Initial sequence numbers as RFC 6528 makes them: a clock of 4 us ticks, plus a keyed hash of the
// connection's two ends. A stranger who opens a connection of its own learns nothing of another's numbers,
// while one pair of ends gets numbers that rise with the clock for as long as a key holds, as a peer's
// TIME_WAIT needs. At a new key they jump once; one that takes the place of our own TIME_WAIT is kept above
// the old connection's anyway.
constexpr u64 US_PER_ISS_TICK = 4;
constexpr u32 REUSED_ISS_GAP = 250'000;  // A second of the clock.

u32 keyed_hash_of_ends(const inpcb& pcb, u64 now_us) {
  const Sha256::Digest digest = tcp_keyed_hash("initial sequence", pcb.local, pcb.foreign, now_us).Finish();
  return load_be32(digest.data());
}

}  // namespace

NetError tcp_attach(Socket& so) {
  if (so.so_pcb != nullptr) return NET_EISCONN;
  if (const NetError error = in_pcballoc(so)) return error;
  tcpcb* tp = new (pool.Allocate()) tcpcb;  // There are as many as there are PCBs.
  tp->pcb = so.so_pcb;
  tp->pcb->tp = tp;
  tp->t_maxseg = MSS_DEFAULT;
  tcp_congestion_init(*tp);
  if (so.Has(NET_SO_LINGER) && so.so_linger == 0) so.so_linger = INHERITED_LINGER_S;
  return NET_OK;
}

static_assert(MAX_PCBS <= ETHER_SENDERS);

u8 tcp_sender_of(const tcpcb& tp) { return static_cast<u8>(pool.IndexOf(&tp) + 1); }

void tcp_resume_waiting() {
  for (size_t index = 0; index < pool.capacity(); ++index) {
    if (!pool.IsLent(index) || !pool[index].waits_for_wire) continue;
    pool[index].waits_for_wire = false;
    tcp_output(pool[index]);
  }
}

Sequence tcp_next_iss(const inpcb& pcb) {
  const u64 now_us = tb_now_us();
  return Sequence{static_cast<u32>(now_us / US_PER_ISS_TICK)} + keyed_hash_of_ends(pcb, now_us);
}

Sequence tcp_iss_after(const tcpcb& old) {
  const Sequence iss = tcp_next_iss(*old.pcb);
  return iss > old.snd_max ? iss : old.snd_max + REUSED_ISS_GAP;
}

void tcp_begin_handshake(tcpcb& tp, TcpState state, Sequence iss) {
  tp.t_state = state;
  tp.t_timer[TCPT_KEEP] = TCP_HANDSHAKE_TICKS;
  tp.iss = tp.snd_una = tp.snd_nxt = tp.snd_max = iss;
}

u16 tcp_path_mss(in_addr foreign) {
  return Ifmgr::Instance().Find_on_subnet(foreign) != nullptr ? MSS_ON_SUBNET : MSS_DEFAULT;
}

void tcp_accept_mss(tcpcb& tp, u16 offered) {
  tp.t_maxseg = std::clamp(offered, MSS_SMALLEST, tcp_path_mss(tp.pcb->foreign.address));
}

void tcp_enter_fin_wait_2(tcpcb& tp) {
  tp.t_state = TcpState::FIN_WAIT_2;
  if (!tp.so().Is(SS_CANTRCVMORE)) return;
  tp.t_timer[TCPT_2MSL] = TCP_MAX_IDLE_TICKS;
  soisdisconnected(tp.so());
}

void tcp_enter_time_wait(tcpcb& tp) {
  tp.t_state = TcpState::TIME_WAIT;
  tp.t_timer = {};
  tp.t_timer[TCPT_2MSL] = TCP_TIME_WAIT_TICKS;
  soisdisconnected(tp.so());
}

void tcp_close(tcpcb& tp) {
  inpcb& pcb = *tp.pcb;
  tp.early.Clear();
  pool.Free(&tp);
  pcb.tp = nullptr;
  soisdisconnected(*pcb.so);
  in_pcbdetach(pcb);
}

void tcp_drop(tcpcb& tp, NetError reason) {
  if (tp.t_state >= TcpState::SYN_RECEIVED) tcp_send_control(tp, FLAG_RST | FLAG_ACK, tp.snd_max);
  tp.so().so_error = reason == NET_ETIMEDOUT && tp.t_softerror != NET_OK ? tp.t_softerror : reason;
  tcp_close(tp);
}

}  // namespace zmx
