#include "net/tcp/arrival.h"

#include <algorithm>

#include "net/tcp/congestion.h"
#include "net/tcp/output.h"
#include "net/udp.h"

namespace zmx {
namespace {

using enum TcpState;

// A segment that is dropped comes again. The calls between the controllers do not, so segments that wait for
// a gap to be filled leave room for a burst of datagrams.
constexpr u32 EARLY_SEGMENT_RESERVE = UDP_QUEUE_RESERVE + REASSEMBLY_RESERVE;

bool peer_has_finished(TcpState state) {
  return state == CLOSE_WAIT || state == CLOSING || state == LAST_ACK || state == TIME_WAIT;
}

}  // namespace

void Arrival::Process() {
  tp_.t_idle = 0;
  // Before that the timer limits the handshake, which a peer must not put off by sending something else.
  if (tp_.t_state >= ESTABLISHED && tp_.t_state != TIME_WAIT) tp_.t_timer[TCPT_KEEP] = TCP_KEEP_IDLE_TICKS;
  if (tp_.t_state == SYN_SENT) return AnswerToOurSyn();
  if (TryFastPath()) return;
  if (header_.Has(FLAG_RST)) return Reset();

  // Answered, not obeyed: a peer that has started again learns from the answer that we are still here, and
  // resets us with the number that it carries. Once synchronised, wherever that number falls.
  if (header_.Has(FLAG_SYN) && tp_.t_state >= ESTABLISHED) {
    ChallengeAndStop();
    return;
  }
  TrimWhatIsOld();
  if (TrimToWindow() == STOP) return;
  if (header_.Has(FLAG_SYN)) {
    ChallengeAndStop();
    return;
  }
  if (!header_.Has(FLAG_ACK)) {
    if (tp_.ack_now) tcp_output(tp_);  // A repeated SYN: our answer was lost.
    return;
  }
  if (AcknowledgesWhatWasSent() == STOP || RefuseTextAfterClose() == STOP) return;
  if (Acknowledgement() == GO_ON) Conclude();
}

// The handshake.

void Arrival::AcceptSyn() {
  Synchronise();
  Conclude();
}

void Arrival::AcceptCookie(u16 max_segment) {
  tcp_accept_mss(tp_, max_segment);
  tp_.snd_nxt = tp_.snd_max = tp_.iss + 1;
  tp_.snd_wl1 = header_.sequence - 1;
  tp_.rcv_nxt = tp_.rcv_up = tp_.last_ack_sent = header_.sequence;
  tp_.rcv_adv = tp_.rcv_nxt + so_.so_rcv.room();  // The cookie's answer offered the empty ring.
  Process();
}

void Arrival::AnswerToOurSyn() {
  const bool acknowledges = header_.Has(FLAG_ACK);
  if (acknowledges && header_.acknowledgement != tp_.snd_max) {
    RefuseAndStop();
    return;
  }
  if (header_.Has(FLAG_RST)) {
    if (acknowledges) tcp_drop(tp_, NET_ECONNREFUSED);
    return;
  }
  if (!header_.Has(FLAG_SYN)) return;

  tp_.t_timer[TCPT_REXMT] = 0;
  Synchronise();
  if (acknowledges) {
    tp_.snd_una = tp_.snd_nxt = tp_.snd_max;
    if (tp_.t_rtt != 0) tcp_update_round_trip(tp_);
    Establish();
  } else {
    tp_.t_state = SYN_RECEIVED;  // Both ends have opened at once.
  }
  Conclude();
}

// Takes the peer's SYN, and leaves what came with it.
void Arrival::Synchronise() {
  if (header_.max_segment) tcp_accept_mss(tp_, *header_.max_segment);
  tp_.snd_wl1 = header_.sequence;
  header_.sequence += 1;
  tp_.rcv_nxt = tp_.rcv_adv = tp_.rcv_up = tp_.last_ack_sent = header_.sequence;
  tp_.ack_now = true;
}

void Arrival::Establish() {
  tp_.t_state = ESTABLISHED;
  tp_.t_timer[TCPT_KEEP] = TCP_KEEP_IDLE_TICKS;
  soisconnected(so_);
}

// The two kinds of segment that make up a steady transfer: the next data, and a plain acknowledgement.
bool Arrival::TryFastPath() {
  const Sequence ack = header_.acknowledgement;
  const bool expected = tp_.t_state == ESTABLISHED && (header_.flags & ~FLAG_PSH) == FLAG_ACK &&
                        header_.sequence == tp_.rcv_nxt && header_.window == tp_.snd_wnd &&
                        tp_.snd_nxt == tp_.snd_max && tp_.duplicate_acks == 0;
  if (!expected) return false;

  if (length() == 0) {
    if (ack <= tp_.snd_una || ack > tp_.snd_max || tp_.snd_cwnd < tp_.snd_wnd) return false;
    ReleaseAcknowledged();
    UpdateSendWindow();
    if (!so_.so_snd.empty()) tcp_output(tp_);
    return true;
  }
  if (ack != tp_.snd_una || !tp_.early.empty() || length() > so_.so_rcv.room()) return false;
  tp_.snd_wl1 = header_.sequence;
  tp_.rcv_nxt += length();
  tp_.rcv_up = std::max(tp_.rcv_up, tp_.rcv_nxt);
  tp_.ack_delayed = true;
  so_.so_rcv.Put(text_->bytes());
  so_.so_rcv.waiters.WakeAll();
  return true;
}

// Acceptability.

// A stranger who knows the two ends but not the numbers may still land a reset in the window, by chance or by
// trying many. Only one at the number that we expect next ends the connection, or at the last one we
// acknowledged, which is what a peer's refusal of our segment carries; any other in the window is answered,
// so that the true peer, if it sent it, sends it again at the right number.
void Arrival::Reset() {
  const Sequence sequence = header_.sequence;
  if (sequence < tp_.last_ack_sent || sequence > tp_.rcv_nxt + so_.so_rcv.room()) return;
  if (sequence != tp_.rcv_nxt && sequence != tp_.last_ack_sent) {
    ChallengeAndStop();
    return;
  }
  const bool was_finishing = tp_.t_state == CLOSING || tp_.t_state == LAST_ACK || tp_.t_state == TIME_WAIT;
  if (!was_finishing) so_.so_error = tp_.t_state == SYN_RECEIVED ? NET_ECONNREFUSED : NET_ECONNRESET;
  tcp_close(tp_);
}

// A segment that is old altogether is acknowledged again, but what it acknowledges still counts.
void Arrival::TrimWhatIsOld() {
  if (header_.sequence >= tp_.rcv_nxt) return;
  if (header_.Has(FLAG_SYN)) {
    header_.flags &= ~FLAG_SYN;
    header_.sequence += 1;
  }
  u32 old = tp_.rcv_nxt.value - header_.sequence.value;
  if (old >= length() + header_.Has(FLAG_FIN)) {
    old = length();
    header_.flags &= ~FLAG_FIN;
    tp_.ack_now = true;
  }
  m_adj(*text_, static_cast<int>(old));
  header_.sequence += old;
  header_.urgent_offset = static_cast<u16>(header_.urgent_offset > old ? header_.urgent_offset - old : 0);
}

// The peer must learn that nobody will read it.
Arrival::Verdict Arrival::RefuseTextAfterClose() {
  const bool closed = so_.Is(SS_NOFDREF) && tp_.t_state > CLOSE_WAIT;
  if (!closed || length() == 0 || header_.sequence > tp_.rcv_nxt + so_.so_rcv.room()) return GO_ON;
  tcp_close(tp_);
  tcp_refuse(header_, std::move(text_));
  return STOP;
}

// What is left afterwards fits the receive ring.
Arrival::Verdict Arrival::TrimToWindow() {
  if (header_.sequence < tp_.rcv_nxt) return GO_ON;  // It was old, and has no text left.
  const u32 window = so_.so_rcv.room();
  const u32 start = header_.sequence.value - tp_.rcv_nxt.value;
  if (start + length() <= window) return GO_ON;
  if (start >= window) {
    if (start > 0) return ChallengeAndStop();
    tp_.ack_now = true;  // A probe of our closed window.
  }
  text_->length = static_cast<u16>(window - start);
  header_.flags &= ~FLAG_FIN;
  return GO_ON;
}

// What it acknowledges.

// Once synchronised, a segment that acknowledges what was never sent, or what lies further back than the
// peer's largest window, cannot be the peer's: only a stranger guessing the numbers sends it, and its text
// must not reach the user.
Arrival::Verdict Arrival::AcknowledgesWhatWasSent() {
  if (tp_.t_state == SYN_RECEIVED) return GO_ON;
  const Sequence ack = header_.acknowledgement;
  if (ack > tp_.snd_max || ack < tp_.snd_una - tp_.max_sndwnd) return ChallengeAndStop();
  return GO_ON;
}

Arrival::Verdict Arrival::Acknowledgement() {
  const Sequence ack = header_.acknowledgement;
  if (tp_.t_state == SYN_RECEIVED) {
    if (ack != tp_.snd_max || ack == tp_.snd_una) return RefuseAndStop();
    Establish();
  }
  if (tp_.t_state == TIME_WAIT) tp_.t_timer[TCPT_2MSL] = TCP_TIME_WAIT_TICKS;

  if (ack > tp_.snd_una) {
    tcp_open_congestion_window(tp_);
    ReleaseAcknowledged();
    return tp_.fin_sent && ack == tp_.snd_max ? OurFinAcknowledged() : GO_ON;
  }
  const bool says_nothing_else =
      length() == 0 && !header_.Has(FLAG_FIN) && !tp_.ack_now && header_.window == tp_.snd_wnd;
  if (ack == tp_.snd_una && says_nothing_else && tp_.Runs(TCPT_REXMT)) {
    tcp_duplicate_ack(tp_);
  } else {
    tp_.duplicate_acks = 0;
  }
  return GO_ON;
}

void Arrival::ReleaseAcknowledged() {
  const Sequence ack = header_.acknowledgement;
  if (tp_.t_rtt != 0 && ack > tp_.t_rtseq) tcp_update_round_trip(tp_);
  if (ack == tp_.snd_max) {
    tp_.t_timer[TCPT_REXMT] = 0;
    may_send_more_ = true;
  } else if (!tp_.Runs(TCPT_PERSIST)) {
    tp_.t_timer[TCPT_REXMT] = tp_.t_rxtcur;
  }

  // A SYN or a FIN counts too, but is not in the ring.
  const u32 bytes = std::min(static_cast<u32>(ack - tp_.snd_una), so_.so_snd.size());
  so_.so_snd.Discard(bytes);
  tp_.snd_wnd -= std::min(bytes, tp_.snd_wnd);
  tp_.snd_una = ack;
  tp_.snd_nxt = std::max(tp_.snd_nxt, ack);
  so_.so_snd.waiters.WakeAll();
}

Arrival::Verdict Arrival::OurFinAcknowledged() {
  if (tp_.t_state == LAST_ACK) {
    tcp_close(tp_);
    return STOP;
  }
  if (tp_.t_state == FIN_WAIT_1) tcp_enter_fin_wait_2(tp_);
  if (tp_.t_state == CLOSING) tcp_enter_time_wait(tp_);
  return GO_ON;
}

// What it brings.

void Arrival::Conclude() {
  if (header_.Has(FLAG_ACK)) UpdateSendWindow();
  if (!peer_has_finished(tp_.t_state)) {
    NoteUrgentPointer();
    QueueText();
    DeliverText();
  }
  if (may_send_more_ || tp_.ack_now) tcp_output(tp_);
}

// Only from a segment that is newer than the one that set it last.
void Arrival::UpdateSendWindow() {
  const Sequence sequence = header_.sequence;
  const Sequence ack = header_.acknowledgement;
  const bool acknowledges_more = ack > tp_.snd_wl2 || (ack == tp_.snd_wl2 && header_.window > tp_.snd_wnd);
  const bool is_newer = sequence > tp_.snd_wl1 || (sequence == tp_.snd_wl1 && acknowledges_more);
  if (!is_newer || ack != tp_.snd_una) return;
  tp_.snd_wnd = header_.window;
  tp_.snd_wl1 = sequence;
  tp_.snd_wl2 = ack;
  tp_.max_sndwnd = std::max(tp_.max_sndwnd, tp_.snd_wnd);
  may_send_more_ = true;
}

// Urgent bytes stay in the stream, and the user is not told of them.
void Arrival::NoteUrgentPointer() {
  tp_.rcv_up = std::max(tp_.rcv_up, tp_.rcv_nxt);
  const u32 offset = header_.urgent_offset;
  if (!header_.Has(FLAG_URG) || offset == 0 || offset + so_.so_rcv.size() > sockbuf::SIZE) return;
  if (header_.sequence + offset <= tp_.rcv_up) return;
  tp_.rcv_up = header_.sequence + offset;
  if (so_.so_rcv.empty() && tp_.rcv_up == tp_.rcv_nxt + 1) so_.so_state |= SS_RCVATMARK;
}

void Arrival::QueueText() {
  if (length() == 0 && !header_.Has(FLAG_FIN)) return;
  const bool is_next = header_.sequence == tp_.rcv_nxt && tp_.t_state >= ESTABLISHED;
  // Anything out of order is acknowledged at once, which is how the peer learns of a gap.
  if (!is_next || !tp_.early.empty() || tp_.t_state != ESTABLISHED) tp_.ack_now = true;
  if (!is_next && m_available() < EARLY_SEGMENT_RESERVE) return;
  text_->position = header_.sequence.value;
  text_->flags = header_.Has(FLAG_FIN) ? M_LAST : 0;
  tp_.early.Insert(std::move(text_));
}

void Arrival::DeliverText() {
  if (tp_.t_state < ESTABLISHED) return;
  while (const Packet next = tp_.early.TakeAt(tp_.rcv_nxt.value)) {
    tp_.rcv_nxt += next->length;
    tp_.ack_delayed = true;
    if (!so_.Is(SS_CANTRCVMORE)) so_.so_rcv.Put(next->bytes());
    so_.so_rcv.waiters.WakeAll();
    if ((next->flags & M_LAST) != 0) return PeerHasFinished();
  }
}

void Arrival::PeerHasFinished() {
  tp_.early.Clear();
  tp_.rcv_nxt += 1;
  tp_.ack_now = true;
  socantrcvmore(so_);
  if (tp_.t_state == FIN_WAIT_2) return tcp_enter_time_wait(tp_);
  tp_.t_state = tp_.t_state == FIN_WAIT_1 ? CLOSING : CLOSE_WAIT;
}

// Each answer tells the true peer where we stand. A flood of guesses gets a few answers a tick for each
// connection, and nothing that a stranger could count on a connection of its own.
Arrival::Verdict Arrival::ChallengeAndStop() {
  if (tp_.challenges >= TCP_CHALLENGES_PER_TICK) return STOP;
  ++tp_.challenges;
  tp_.ack_now = true;
  tcp_output(tp_);
  return STOP;
}

Arrival::Verdict Arrival::RefuseAndStop() {
  tcp_refuse(header_, std::move(text_), static_cast<u16>(so_.so_rcv.room()));
  return STOP;
}

}  // namespace zmx
