#include "net/tcp/output.h"

#include <algorithm>

#include "net/ethernet.h"
#include "net/interfaces.h"
#include "net/ip.h"
#include "net/tcp/congestion.h"

namespace zmx {
namespace {

using enum TcpState;

// A frame that arrives to find no buffer to take its place in the ring is lost, whatever it carries, and
// small segments to a fast reader are made faster than the wire carries them. So a connection that has text
// on its way sends no more while its unit has this many of its frames still to send, or more than one while
// the pool runs low; the unit brings it back as soon as it has sent one. Others' frames, which may be
// replies to a flood, hold nobody back.
constexpr u32 FRAMES_A_CONNECTION_MAY_HAVE = 8;
constexpr u32 FREE_BUFFERS_KEPT = 8;  // Fewer than echo replies leave: they give way first.

// The next segment, if it turns out to be worth sending.
struct Plan {
  u8 flags = 0;
  u32 offset = 0;  // In the send ring.
  u32 length = 0;
  bool empties_ring = false;
  bool more_follows = false;

  bool Has(int any_of_flags) const { return (flags & any_of_flags) != 0; }
  u32 sequence_space() const { return length + Has(FLAG_SYN) + Has(FLAG_FIN); }
};

u8 flags_of_state(TcpState state) {
  switch (state) {
    case SYN_SENT:
      return FLAG_SYN;
    case SYN_RECEIVED:
      return FLAG_SYN | FLAG_ACK;
    case FIN_WAIT_1:
    case CLOSING:
    case LAST_ACK:
      return FLAG_FIN | FLAG_ACK;
    default:
      return FLAG_ACK;
  }
}

NetError transmit(const TcpHeader& header, Packet m) {
  header.Write(m->bytes().subspan(IP_HEADER_SIZE));
  return ip_output(
      std::move(m),
      {.protocol = IP_PROTOCOL_TCP, .source = header.from.address, .destination = header.to.address});
}

Packet buffer_for(const tcpcb& tp, const TcpHeader& header, u32 text_length) {
  Packet m = m_get_for_output(IP_HEADER_SIZE + header.size() + text_length);
  if (m) {
    m->mh_if = tp.pcb->heard_on;
    m->sender = tcp_sender_of(tp);
  }
  return m;
}

s32 window_promised(const tcpcb& tp) { return tp.rcv_adv - tp.rcv_nxt; }

// Never a sliver, which would invite tiny segments, and never less than was promised.
u16 window_to_offer(const tcpcb& tp) {
  const u32 room = tp.so().so_rcv.room();
  const bool sliver = room < sockbuf::SIZE / 4 && room < tp.t_maxseg;
  return static_cast<u16>(std::max(sliver ? 0 : static_cast<s32>(room), window_promised(tp)));
}

bool window_has_opened(const tcpcb& tp) {
  const s32 gain = static_cast<s32>(tp.so().so_rcv.room()) - window_promised(tp);
  return gain >= static_cast<s32>(std::min(2 * tp.t_maxseg, sockbuf::SIZE / 2));
}

void stop_persisting(tcpcb& tp) {
  if (std::exchange(tp.t_timer[TCPT_PERSIST], 0) != 0) tp.backoffs = 0;
}

// Also gives up on what is outstanding when the peer has shut its window on it: that must be sent again.
u32 usable_window(tcpcb& tp, bool probe) {
  const u32 window = std::min(tp.snd_wnd, tp.snd_cwnd);
  if (window > 0) {
    if (probe) stop_persisting(tp);
    return window;
  }
  if (!tp.so().so_snd.empty()) {
    tp.t_timer[TCPT_REXMT] = 0;
    tp.snd_nxt = tp.snd_una;
  }
  return probe ? 1 : 0;
}

Plan plan_segment(tcpcb& tp, bool probe) {
  Plan plan{.flags = flags_of_state(tp.t_state)};
  if (plan.Has(FLAG_SYN)) {
    tp.snd_nxt = tp.iss;
    return plan;
  }
  const u32 buffered = tp.so().so_snd.size();
  const u32 limit = std::min(buffered, usable_window(tp, probe));
  plan.offset = static_cast<u32>(tp.snd_nxt - tp.snd_una);
  const u32 sendable = limit > plan.offset ? limit - plan.offset : 0;
  plan.length = std::min(sendable, tp.t_maxseg);
  plan.more_follows = sendable > plan.length;
  plan.empties_ring = plan.offset + plan.length >= buffered;
  if (!plan.empties_ring || (probe && tp.snd_wnd == 0 && buffered > 0)) plan.flags &= ~FLAG_FIN;
  return plan;
}

// Text to an idle peer and an acknowledgement that is due never wait for the connection's own frames: the
// peer waits for them.
bool waits_for_the_wire(tcpcb& tp, const Plan& plan, bool probe) {
  if (plan.length == 0 || probe || tp.ack_now || tp.snd_nxt == tp.snd_una) return false;
  const ifnet* interface = tp.pcb->heard_on;
  if (interface == nullptr || interface->if_softc == nullptr) return false;
  const u32 limit = m_available() < FREE_BUFFERS_KEPT ? 1 : FRAMES_A_CONNECTION_MAY_HAVE;
  tp.waits_for_wire = !ether_tx_admits(*interface->if_softc, tcp_sender_of(tp), limit);
  return tp.waits_for_wire;
}

// Small segments wait while anything is outstanding (RFC 896), unless the user has asked for no delay.
bool text_is_worth_sending(const tcpcb& tp, const Plan& plan, bool was_idle) {
  return plan.length == tp.t_maxseg || (plan.empties_ring && (was_idle || tp.no_delay)) ||
         plan.length >= tp.max_sndwnd / 2 || tp.snd_nxt < tp.snd_max;
}

bool is_worth_sending(const tcpcb& tp, const Plan& plan, bool was_idle, bool probe) {
  if (plan.length > 0 && (probe || text_is_worth_sending(tp, plan, was_idle))) return true;
  if (tp.ack_now || window_has_opened(tp) || plan.Has(FLAG_SYN)) return true;
  return plan.Has(FLAG_FIN) && (!tp.fin_sent || tp.snd_nxt == tp.snd_una);
}

TcpHeader header_for(tcpcb& tp, const Plan& plan) {
  if (plan.Has(FLAG_FIN) && tp.fin_sent && tp.snd_nxt == tp.snd_max) tp.snd_nxt = tp.snd_max - 1u;
  // A bare acknowledgement must not look old to the peer while we are retransmitting.
  const bool bare = plan.sequence_space() == 0 && !tp.Runs(TCPT_PERSIST);
  TcpHeader header{.from = tp.pcb->local,
                   .to = tp.pcb->foreign,
                   .sequence = bare ? tp.snd_max : tp.snd_nxt,
                   .acknowledgement = tp.rcv_nxt,
                   .flags = plan.flags,
                   .window = window_to_offer(tp)};
  if (plan.length > 0 && plan.empties_ring) header.flags |= FLAG_PSH;
  if (plan.Has(FLAG_SYN)) {
    header.max_segment = tcp_path_mss(tp.pcb->foreign.address);
    tp.t_maxseg = std::min<u32>(tp.t_maxseg, *header.max_segment);
    tp.snd_cwnd = *header.max_segment;
  }
  return header;
}

void start_retransmission_timer(tcpcb& tp) {
  if (tp.Runs(TCPT_REXMT)) return;
  tp.t_timer[TCPT_REXMT] = tp.t_rxtcur;
  stop_persisting(tp);
}

void record_sending(tcpcb& tp, const Plan& plan, bool probe) {
  const Sequence end = tp.snd_nxt + plan.sequence_space();
  const bool is_new = end > tp.snd_max;
  if (is_new) tp.snd_max = end;
  if (plan.Has(FLAG_FIN)) tp.fin_sent = true;
  if (probe && tp.Runs(TCPT_PERSIST)) return;  // The peer is expected to drop it.

  if (is_new && tp.t_rtt == 0) {
    tp.t_rtt = 1;
    tp.t_rtseq = tp.snd_nxt;
  }
  tp.snd_nxt = end;
  if (tp.snd_nxt != tp.snd_una) start_retransmission_timer(tp);
}

NetError send_segment(tcpcb& tp, const Plan& plan, bool probe) {
  const TcpHeader header = header_for(tp, plan);
  Packet m = buffer_for(tp, header, plan.length);
  if (!m) {
    // Nothing else would ever send a SYN or a FIN that found no buffer.
    if (plan.sequence_space() > 0 && !tp.Runs(TCPT_PERSIST)) start_retransmission_timer(tp);
    return NET_ENOBUFS;
  }
  tp.so().so_snd.CopyOut(plan.offset, m->bytes().last(plan.length));
  record_sending(tp, plan, probe);
  if (const NetError error = transmit(header, std::move(m))) return error;

  tp.rcv_adv = std::max(tp.rcv_adv, tp.rcv_nxt + header.window);
  tp.last_ack_sent = tp.rcv_nxt;
  tp.ack_now = tp.ack_delayed = false;
  return NET_OK;
}

// What may pass is left to the timers, and the user does not hear of it.
NetError absorb(tcpcb& tp, NetError error) {
  if (error == NET_ENOBUFS) {
    tp.snd_cwnd = tp.t_maxseg;
    return NET_OK;
  }
  if ((error == NET_EHOSTUNREACH || error == NET_ENETDOWN) && tp.t_state >= SYN_RECEIVED) {
    tp.t_softerror = error;
    return NET_OK;
  }
  return error;
}

}  // namespace

NetError tcp_output(tcpcb& tp, bool probe) {
  if (tp.t_state <= LISTEN) return NET_OK;
  const bool was_idle = tp.snd_una == tp.snd_max;
  // No acknowledgements are on their way to pace a burst, so it starts slowly again.
  if (was_idle && tp.t_idle >= tp.t_rxtcur) tp.snd_cwnd = tp.t_maxseg;

  NetError error = NET_OK;
  for (bool more = true; more && error == NET_OK;) {
    const Plan plan = plan_segment(tp, probe);
    if (!is_worth_sending(tp, plan, was_idle, probe) || waits_for_the_wire(tp, plan, probe)) break;
    error = send_segment(tp, plan, probe);
    more = plan.more_follows;
  }

  // Data that waits for the window has a timer, in case the peer's update is lost.
  if (!tp.so().so_snd.empty() && !tp.Runs(TCPT_REXMT) && !tp.Runs(TCPT_PERSIST)) {
    tp.backoffs = 0;
    tcp_setpersist(tp);
  }
  return absorb(tp, error);
}

void tcp_send_control(tcpcb& tp, u8 flags, Sequence sequence) {
  const TcpHeader header{tp.pcb->local, tp.pcb->foreign, sequence, tp.rcv_nxt, flags, window_to_offer(tp)};
  if (Packet m = buffer_for(tp, header, 0)) transmit(header, std::move(m));
}

void tcp_refuse(const TcpHeader& refused, Packet text, u16 window) {
  if (refused.Has(FLAG_RST)) return;
  TcpHeader reset{.from = refused.to, .to = refused.from, .flags = FLAG_RST, .window = window};
  if (refused.Has(FLAG_ACK)) {
    reset.sequence = refused.acknowledgement;
  } else {
    reset.flags |= FLAG_ACK;
    reset.acknowledgement = refused.sequence + text->length + refused.Has(FLAG_SYN);
  }
  tcp_respond(reset, std::move(text));
}

void tcp_respond(const TcpHeader& reply, Packet m) {
  m->data = m->area().data() + LINK_HEADER_ROOM;
  m->length = static_cast<u16>(IP_HEADER_SIZE + reply.size());
  transmit(reply, std::move(m));
}

}  // namespace zmx
