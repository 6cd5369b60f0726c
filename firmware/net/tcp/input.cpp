#include "net/tcp/input.h"

#include "net/interfaces.h"
#include "net/ip.h"
#include "net/tcp/arrival.h"
#include "net/tcp/output.h"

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
bool joins_two_hosts(const TcpHeader& header) {
  return header.from != header.to && header.from.address != ADDRESS_ANY &&
         !Ifmgr::Instance().Is_shared_address(header.to.address);
}

bool reopens(const tcpcb& tp, const TcpHeader& header) {
  return tp.t_state == TcpState::TIME_WAIT && header.Has(FLAG_SYN) && !header.Has(FLAG_RST) &&
         header.sequence > tp.rcv_nxt;
}

void to_listener(const tcpcb& listener, const TcpHeader& header, Packet text, std::optional<Sequence> iss) {
  if (header.Has(FLAG_ACK)) return tcp_refuse(header, std::move(text));
  if (header.Has(FLAG_RST) || !header.Has(FLAG_SYN)) return;
  Socket* so = sonewconn(listener.so());
  if (so == nullptr) return;  // The peer will try again.

  tcpcb& tp = *so->so_pcb->tp;
  tp.no_delay = listener.no_delay;
  tp.pcb->local = header.to;
  tp.pcb->heard_on = text->mh_if;
  if (in_pcbconnect(*tp.pcb, header.from) != NET_OK) return tcp_close(tp);
  tcp_begin_handshake(tp, TcpState::SYN_RECEIVED, iss ? *iss : tcp_next_iss(*tp.pcb));
  Arrival(tp, header, std::move(text)).AcceptSyn();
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
