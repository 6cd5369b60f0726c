#include "net/tcp/congestion.h"

#include <algorithm>

#include "net/tcp/output.h"

namespace zmx {
namespace {

constexpr u32 UNLIMITED_WINDOW = TCP_LARGEST_WINDOW << 14;
constexpr int DUPLICATES_FOR_RETRANSMISSION = 3;

constexpr int INITIAL_RTTVAR = 48;  // It makes the first time-out 6 s.
constexpr int SHORTEST_TIMEOUT = 2;
constexpr int LONGEST_TIMEOUT = 128;
constexpr int SHORTEST_PERSIST = 10;
constexpr int LONGEST_PERSIST = 120;

// After more, the estimate is taken to be wrong.
constexpr int TRUSTED_BACKOFFS = 3;

constexpr std::array<int, TCP_MAX_BACKOFFS + 1> BACKOFF_FACTORS = {1,  2,  4,  8,  16, 32, 64,
                                                                   64, 64, 64, 64, 64, 64};

int backoff_factor(const tcpcb& tp) { return BACKOFF_FACTORS[static_cast<size_t>(tp.backoffs)]; }

// The smoothed round trip and four deviations.
int estimated_timeout(const tcpcb& tp) {
  return std::max((tp.t_srtt / 8 + tp.t_rttvar) / 4, SHORTEST_TIMEOUT);
}

// Goes back to the oldest byte that is outstanding, one segment at first.
void restart_after_loss(tcpcb& tp) {
  const u32 half_in_segments = std::min(tp.snd_wnd, tp.snd_cwnd) / 2 / tp.t_maxseg;
  tp.snd_ssthresh = std::max<u32>(2, half_in_segments) * tp.t_maxseg;
  tp.snd_cwnd = tp.t_maxseg;
  tp.snd_nxt = tp.snd_una;
  tp.t_rtt = 0;  // An acknowledgement could now be for either copy.
}

void retransmit_fast(tcpcb& tp) {
  const Sequence resume_at = tp.snd_nxt;
  restart_after_loss(tp);
  tp.t_timer[TCPT_REXMT] = 0;
  tcp_output(tp);
  tp.snd_cwnd = tp.snd_ssthresh + tp.t_maxseg * DUPLICATES_FOR_RETRANSMISSION;
  tp.snd_nxt = std::max(tp.snd_nxt, resume_at);
}

}  // namespace

void tcp_congestion_init(tcpcb& tp) {
  tp.snd_cwnd = tp.snd_ssthresh = UNLIMITED_WINDOW;
  tp.t_rttvar = INITIAL_RTTVAR;
  tp.t_rxtcur = estimated_timeout(tp);
}

void tcp_update_round_trip(tcpcb& tp) {
  const int measured = std::exchange(tp.t_rtt, 0);
  if (tp.t_srtt == 0) {
    tp.t_srtt = measured * 32;
    tp.t_rttvar = measured * 8;
  } else {
    // The estimate moves an eighth of the way to the measurement, and its deviation a quarter.
    const int error = (measured - 1) * 4 - tp.t_srtt / 8;
    tp.t_srtt = std::max(tp.t_srtt + error, 1);
    tp.t_rttvar = std::max(tp.t_rttvar + std::max(error, -error) - tp.t_rttvar / 4, 1);
  }
  tp.t_rxtcur = std::min(std::max(estimated_timeout(tp), measured + 2), LONGEST_TIMEOUT);
  tp.backoffs = 0;
  tp.t_softerror = NET_OK;
}

void tcp_back_off(tcpcb& tp) {
  ++tp.backoffs;
  tp.t_rxtcur = std::min(estimated_timeout(tp) * backoff_factor(tp), LONGEST_TIMEOUT);
  tp.t_timer[TCPT_REXMT] = tp.t_rxtcur;
  if (tp.backoffs > TRUSTED_BACKOFFS) tp.t_rttvar += std::exchange(tp.t_srtt, 0) / 32;
  tp.duplicate_acks = 0;
  restart_after_loss(tp);
}

void tcp_setpersist(tcpcb& tp) {
  ZMX_ASSERT(tp.t_timer[TCPT_REXMT] == 0);
  const int interval = (tp.t_srtt / 4 + tp.t_rttvar) / 2 * backoff_factor(tp);
  tp.t_timer[TCPT_PERSIST] = std::clamp(interval, SHORTEST_PERSIST, LONGEST_PERSIST);
  if (tp.backoffs < TCP_MAX_BACKOFFS) ++tp.backoffs;
}

void tcp_open_congestion_window(tcpcb& tp) {
  if (std::exchange(tp.duplicate_acks, 0) > DUPLICATES_FOR_RETRANSMISSION)
    tp.snd_cwnd = std::min(tp.snd_cwnd, tp.snd_ssthresh);
  const bool slow_start = tp.snd_cwnd <= tp.snd_ssthresh;
  const u32 increase = slow_start ? tp.t_maxseg : tp.t_maxseg * tp.t_maxseg / tp.snd_cwnd + tp.t_maxseg / 8;
  tp.snd_cwnd = std::min(tp.snd_cwnd + increase, TCP_LARGEST_WINDOW);
}

void tcp_duplicate_ack(tcpcb& tp) {
  ++tp.duplicate_acks;
  if (tp.duplicate_acks == DUPLICATES_FOR_RETRANSMISSION) {
    retransmit_fast(tp);
  } else if (tp.duplicate_acks > DUPLICATES_FOR_RETRANSMISSION) {
    tp.snd_cwnd += tp.t_maxseg;  // One more segment has left the network.
    tcp_output(tp);
  }
}

}  // namespace zmx
