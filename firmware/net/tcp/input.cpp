#include "net/tcp/input.h"

#include "net/interfaces.h"
#include "net/ip.h"
#include "net/tcp/arrival.h"
#include "net/tcp/output.h"
#include "net/tcp/syn_cookie.h"

namespace zmx {
namespace {

// Leaves only the text in the buffer.
std::optional<TcpHeader> take_header(mbuf& m) {
  ip_stripoptions(m);
  const IpHeader ip = IpHeader::Read(m.bytes());
  const std::optional<ParsedSegment> parsed =
      tcp_parse(ip.source, ip.destination, m.bytes().subspan(IP_HEADER_SIZE));
  if (!parsed) return std::nullopt;
  m_adj(m, static_cast<int>(IP_HEADER_SIZE + parsed->text_offset));
  return parsed->header;
}

// A connection with itself would answer its own segments for ever, and address 0 would match any connection.
// No segment comes from port 0 or from an address that many share, and none is answered there.
bool joins_two_hosts(const TcpHeader& header) {
  Ifmgr& interfaces = Ifmgr::Instance();
  return header.from != header.to && header.from.port != 0 &&
         !interfaces.Is_shared_address(header.from.address) &&
         !interfaces.Is_shared_address(header.to.address);
}

bool reopens(const tcpcb& tp, const TcpHeader& header) {
  return tp.t_state == TcpState::TIME_WAIT && header.Has(FLAG_SYN) && !header.Has(FLAG_RST) &&
         header.sequence > tp.rcv_nxt;
}

// Null when it cannot have the segment's two ends, and then it is gone.
tcpcb* connection_for(const tcpcb& listener, Socket& so, const TcpHeader& header, const mbuf& m) {
  tcpcb& tp = *so.so_pcb->tp;
  tp.no_delay = listener.no_delay;
  tp.pcb->local = header.to;
  tp.pcb->heard_on = m.mh_if;
  if (in_pcbconnect(*tp.pcb, header.from) == NET_OK) return &tp;
  tcp_close(tp);
  return nullptr;
}

// The peer has answered a cookie, and so proved its address: the handshake is made in one step.
void from_cookie(const tcpcb& listener, const TcpHeader& header, Packet text) {
  const std::optional<u16> max_segment = tcp_check_cookie(listener, header);
  if (!max_segment) return tcp_refuse(header, std::move(text));
  Socket* so = sonewconn(listener.so(), true);
  if (so == nullptr) return;  // Its next segment proves it again.
  tcpcb* tp = connection_for(listener, *so, header, *text);
  if (tp == nullptr) return;
  tcp_begin_handshake(*tp, TcpState::SYN_RECEIVED, header.acknowledgement - 1);
  Arrival(*tp, header, std::move(text)).AcceptCookie(*max_segment);
}

void to_listener(tcpcb& listener, const TcpHeader& header, Packet text, std::optional<Sequence> iss) {
  if (header.Has(FLAG_RST)) return;
  if (header.Has(FLAG_ACK)) {
    if (header.Has(FLAG_SYN)) return tcp_refuse(header, std::move(text));
    return from_cookie(listener, header, std::move(text));
  }
  if (!header.Has(FLAG_SYN)) return;
  Socket* so = sonewconn(listener.so(), false);
  if (so == nullptr) return tcp_answer_with_cookie(listener, header, std::move(text));
  tcpcb* tp = connection_for(listener, *so, header, *text);
  if (tp == nullptr) return;
  tcp_begin_handshake(*tp, TcpState::SYN_RECEIVED, iss ? *iss : tcp_next_iss(*tp->pcb));
  Arrival(*tp, header, std::move(text)).AcceptSyn();
}

}  // namespace

void tcp_input(Packet m) {
  const LoopbackDelay until_done;
  const std::optional<TcpHeader> header = take_header(*m);
  if (!header || !joins_two_hosts(*header)) return;

  inpcb* pcb = in_pcbfind(header->from, header->to);
  std::optional<Sequence> iss;
  if (pcb != nullptr && reopens(*pcb->tp, *header)) {
    iss = tcp_iss_after(*pcb->tp);
    tcp_close(*pcb->tp);
    pcb = in_pcbfind(header->from, header->to);
  }
  if (pcb == nullptr) return tcp_refuse(*header, std::move(m));

  pcb->heard_on = m->mh_if;
  tcpcb& tp = *pcb->tp;
  if (tp.t_state == TcpState::LISTEN) {
    to_listener(tp, *header, std::move(m), iss);
  } else if (tp.t_state != TcpState::CLOSED) {
    Arrival(tp, *header, std::move(m)).Process();
  }
}

}  // namespace zmx
