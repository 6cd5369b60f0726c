#include "net/ip_fragments.h"

#include <new>

#include "net/reassembly.h"

namespace zmx {
namespace {

constexpr int LIFETIME_TICKS = 20;

// Datagrams that wait for fragments hold at most this many buffers, their own records included, and the
// oldest gives way to what arrives, so that fragments that are never completed cost no other traffic a
// buffer. It is the room that TCP's early segments already leave for reassembly beside the endpoints' queues
// (EARLY_SEGMENT_RESERVE). No service here reads a datagram of more than 1600 bytes, and such a datagram
// needs four buffers even in the fragments of a 576-byte path, so several fit at once.
constexpr u32 REASSEMBLY_SHARE = 16;

// It lives in the data area of a packet buffer of its own.
struct PartialDatagram : TIntrusiveNode<> {
  explicit PartialDatagram(const IpHeader& first_heard) : header(first_heard) {}

  IpHeader header;
  int ticks_left = LIFETIME_TICKS;
  ReassemblyQueue fragments;
};

TIntrusiveList<PartialDatagram> datagrams;

bool same_datagram(const IpHeader& a, const IpHeader& b) {
  return a.identification == b.identification && a.source == b.source && a.destination == b.destination &&
         a.protocol == b.protocol;
}

PartialDatagram* find_datagram(const IpHeader& header) {
  for (PartialDatagram& datagram : datagrams)
    if (same_datagram(datagram.header, header)) return &datagram;
  return nullptr;
}

PartialDatagram* begin_datagram(const IpHeader& header) {
  Packet storage = m_get();
  if (!storage) return nullptr;
  auto* datagram = new (storage.Release()->data) PartialDatagram(header);
  datagrams.AddHead(datagram);
  return datagram;
}

void discard(PartialDatagram& datagram) {
  datagram.fragments.Clear();
  datagrams.Remove(&datagram);
  m_freem(dtom(&datagram));
}

u32 buffers_held() {
  u32 held = 0;
  for (const PartialDatagram& datagram : datagrams) held += 1 + datagram.fragments.size();
  return held;
}

// Discards the oldest datagrams but `keep` until `count` more buffers fit the share. False when even that
// is not enough.
bool make_room(u32 count, const PartialDatagram* keep) {
  while (buffers_held() + count > REASSEMBLY_SHARE) {
    PartialDatagram* oldest = datagrams.GetTail();
    if (oldest == keep) oldest = datagrams.GetPrev(oldest);
    if (oldest == nullptr) return false;
    discard(*oldest);
  }
  return true;
}

Packet join(PartialDatagram& datagram) {
  Packet whole = datagram.fragments.TakeAt(0);
  u32 length = whole->length;
  while (Packet next = datagram.fragments.TakeAt(length)) {
    length += next->length;
    m_cat(*whole, std::move(next));
  }
  IpHeader header = datagram.header;
  header.total_length = static_cast<u16>(IP_HEADER_SIZE + length);
  header.fragment = 0;
  header.Write(m_prepend(*whole, IP_HEADER_SIZE));
  discard(datagram);
  return whole;
}

}  // namespace

Packet ip_reassemble(Packet fragment, const IpHeader& header) {
  const bool is_empty = header.total_length == header.header_length;
  const bool ends_too_far = header.fragment_offset() + header.total_length > IP_MAX_DATAGRAM;
  if (is_empty || ends_too_far || m_available() < REASSEMBLY_RESERVE) return {};

  PartialDatagram* datagram = find_datagram(header);
  if (!make_room(datagram == nullptr ? 2 : 1, datagram)) return {};
  if (datagram == nullptr) datagram = begin_datagram(header);
  if (datagram == nullptr) return {};
  m_adj(*fragment, header.header_length);
  fragment->position = header.fragment_offset();
  if ((header.fragment & IP_MORE_FRAGMENTS) == 0) fragment->flags |= M_LAST;
  datagram->fragments.Insert(std::move(fragment));
  return datagram->fragments.IsWhole() ? join(*datagram) : Packet();
}

void ip_slowtimo() {
  for (PartialDatagram& datagram : datagrams)
    if (--datagram.ticks_left == 0) discard(datagram);
}

}  // namespace zmx
