// A TCP connection's control block (RFC 793, with the corrections of RFC 1122), and how it begins and ends.
// All of TCP runs under the stack lock. Times are in slow ticks of 500 ms.
#pragma once

#include <array>
#include <optional>

#include "net/reassembly.h"
#include "net/tcp/header.h"
#include "net/tcp/pcb.h"
#include "net/tcp/socket_record.h"

namespace zmx {

// In this order a later state has got at least as far as an earlier one.
enum class TcpState : u8 {
  CLOSED,
  LISTEN,
  SYN_SENT,
  SYN_RECEIVED,
  ESTABLISHED,
  CLOSE_WAIT,
  FIN_WAIT_1,
  CLOSING,
  LAST_ACK,
  FIN_WAIT_2,
  TIME_WAIT,
};

enum TcpTimer : size_t {
  TCPT_REXMT,
  TCPT_PERSIST,  // Probes a closed window. It never runs together with the one above.
  TCPT_KEEP,     // Limits the handshake, and later paces the keep-alive probes.
  TCPT_2MSL,     // Ends TIME_WAIT, and a FIN_WAIT_2 that nobody listens to.
  TCPT_COUNT,
};

inline constexpr int TCP_HANDSHAKE_TICKS = 150;
inline constexpr int TCP_KEEP_IDLE_TICKS = 14400;
inline constexpr int TCP_KEEP_INTERVAL_TICKS = 150;
inline constexpr int TCP_MAX_IDLE_TICKS = 8 * TCP_KEEP_INTERVAL_TICKS;
inline constexpr int TCP_TIME_WAIT_TICKS = 120;

// From the close of its socket, whatever the peer does or leaves undone.
inline constexpr int TCP_ABANDONED_TICKS = TCP_MAX_IDLE_TICKS;

inline constexpr u32 TCP_LARGEST_WINDOW = 0xFFFF;

// Acknowledgements a connection sends in a slow tick to segments that may be a stranger's guesses.
inline constexpr int TCP_CHALLENGES_PER_TICK = 2;

struct tcpcb {
  inpcb* pcb = nullptr;
  TcpState t_state = TcpState::CLOSED;
  std::array<int, TCPT_COUNT> t_timer{};  // 0: not running.
  int t_idle = 0;                         // Since a segment last arrived.
  int t_abandoned = 0;                    // Since its socket was closed.
  int challenges = 0;                     // In this slow tick.
  std::optional<u32> cookie_period;       // A listener's: when it last answered a SYN with a cookie.
  u32 t_maxseg = 0;
  bool ack_now = false;
  bool ack_delayed = false;
  bool no_delay = false;
  bool fin_sent = false;
  bool waits_for_wire = false;    // Its unit is to send some of its frames before it sends more text.
  NetError t_softerror = NET_OK;  // Reported in place of a time-out.

  Sequence iss;
  Sequence snd_una;  // That of the first byte in the send ring.
  Sequence snd_nxt;  // Goes back for a retransmission;
  Sequence snd_max;  // this does not.
  Sequence snd_wl1;  // The segment that last set the window,
  Sequence snd_wl2;  // and what it acknowledged.
  u32 snd_wnd = 0;
  u32 max_sndwnd = 0;

  u32 snd_cwnd = 0;
  u32 snd_ssthresh = 0;
  int duplicate_acks = 0;

  int t_rxtcur = 0;
  int backoffs = 0;
  int t_rtt = 0;     // Counts from 1 while a segment is being timed:
  Sequence t_rtseq;  // this one.
  int t_srtt = 0;    // Times 32.
  int t_rttvar = 0;  // Times 16.

  Sequence rcv_nxt;
  Sequence rcv_adv;  // The right edge of the window, as the peer was told it.
  Sequence rcv_up;
  Sequence last_ack_sent;
  ReassemblyQueue early;

  Socket& so() const { return *pcb->so; }
  bool Runs(TcpTimer timer) const { return t_timer[timer] != 0; }
};

NetError tcp_attach(Socket& so);

// The number by which its unit counts its frames (`mbuf::sender`).
u8 tcp_sender_of(const tcpcb& tp);

// For the network thread, when a unit has sent frames of a connection that waited for it to.
void tcp_resume_waiting();

// For a block whose two ends are known. It rises with the clock for the same two ends while a key holds,
// and tells a stranger nothing of the numbers of others.
Sequence tcp_next_iss(const inpcb& pcb);

// For a connection that takes the place of one in TIME_WAIT with the same ends: above all that the old one
// sent, so that none of its segments can pass for the new one's.
Sequence tcp_iss_after(const tcpcb& old);
void tcp_begin_handshake(tcpcb& tp, TcpState state, Sequence iss);

// The largest segment that suits the way to the peer, and the peer's own limit on top of that.
u16 tcp_path_mss(in_addr foreign);
void tcp_accept_mss(tcpcb& tp, u16 offered);

// After our FIN was acknowledged. Only a socket that still reads may wait for ever for the peer's.
void tcp_enter_fin_wait_2(tcpcb& tp);
void tcp_enter_time_wait(tcpcb& tp);

// After either, the block is gone, and perhaps the socket too. Dropping also resets the peer.
void tcp_close(tcpcb& tp);
void tcp_drop(tcpcb& tp, NetError reason);

}  // namespace zmx
