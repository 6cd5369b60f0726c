#include "net/tcp/socket_record.h"

#include "kernel/timeout.h"
#include "net/socket.h"
#include "net/tcp/user_requests.h"

namespace zmx {
namespace {

// Kept for a user's `socket`, and for a peer that has proved its address to a listener with room: a SYN, or
// a connection beyond its listener's backlog, leaves them to those.
constexpr int RESERVED_RECORDS = MAX_SOCKETS / 4;

std::array<Socket, MAX_SOCKETS> records;
u32 closes = 0;

// First in, first out: a thread may still be waking from a semaphore of a record that was just freed.
TIntrusiveList<Socket> free_records;
Waiters record_waiters;

// From the free list, or from a closed connection that gives way. With Reclaim::TIME_WAIT, only while more
// than the reserve would be left.
Socket* take_record(Reclaim from = Reclaim::ANY) {
  const int keep = from == Reclaim::ANY ? 0 : RESERVED_RECORDS;
  while (free_records.GetCount() <= keep)
    if (!tcp_reclaim_closed(from)) break;
  if (free_records.GetCount() <= keep) return nullptr;
  Socket* so = free_records.RemoveHead();
  if (so == nullptr) return nullptr;
  so->so_options = 0;
  so->so_state = 0;
  so->so_linger = 0;
  so->so_error = NET_OK;
  so->accepting = false;
  so->so_snd.Reset();
  so->so_rcv.Reset();
  so->events.Reset();
  return so;
}

// On failure the record goes back to the pool.
Socket* attach(Socket& so) {
  if (tcp_usrreq(so, TcpRequest::ATTACH) == NET_OK) return &so;
  so.so_state |= SS_NOFDREF;
  sofree(so);
  return nullptr;
}

void change_state(Socket& so, u32 clear, u32 set) { so.so_state = (so.so_state & ~clear) | set; }

void wake_everyone(Socket& so) {
  so.events.WakeAll();
  so.so_snd.waiters.WakeAll();
  so.so_rcv.waiters.WakeAll();
}

void abort_all(TIntrusiveList<Socket>& queue) {
  while (Socket* so = queue.RemoveHead()) {
    so->so_head = nullptr;
    if (so->so_pcb != nullptr) {
      tcp_usrreq(*so, TcpRequest::ABORT);
    } else {
      sofree(*so);  // Its peer had reset it.
    }
  }
}

NetError disconnect_and_linger(Socket& so) {
  if (!so.Is(SS_ISDISCONNECTING)) {
    if (const NetError error = tcp_usrreq(so, TcpRequest::DISCONNECT)) return error;
  }
  while (so.Has(NET_SO_LINGER) && so.Is(SS_ISCONNECTED))
    if (!so_sleep(so, so.so_linger)) return NET_ETIMEDOUT;
  return NET_OK;
}

}  // namespace

void so_init() {
  for (Socket& so : records) free_records.AddTail(&so);
}

int sockets_in_use() { return MAX_SOCKETS - free_records.GetCount(); }

Socket* socreate() {
  for (;;) {
    if (Socket* so = take_record()) return attach(*so);
    record_waiters.Sleep("p:allocsock");
  }
}

Socket* sonewconn(Socket& listener, bool proven) {
  const int limit = 3 * listener.so_qlimit / 2 + 1;
  const int waiting = listener.so_q.GetCount() + (proven ? 0 : listener.so_q0.GetCount());
  const bool within_backlog = waiting < limit;
  if (!within_backlog && !proven) return nullptr;
  Socket* so = take_record(proven && within_backlog ? Reclaim::ANY : Reclaim::TIME_WAIT);
  if (so == nullptr) return nullptr;
  so->so_options = listener.so_options;
  so->so_linger = listener.so_linger;
  so->so_state = SS_NOFDREF;
  so->so_head = &listener;
  listener.so_q0.AddTail(so);
  return attach(*so);
}

Socket& soaccept(Socket& listener) {
  Socket* so = listener.so_q.RemoveHead();
  ZMX_ASSERT(so != nullptr && so->so_state & SS_NOFDREF);
  so->so_head = nullptr;
  change_state(*so, SS_NOFDREF, 0);
  return *so;
}

NetError soclose(Socket& so) {
  abort_all(so.so_q0);
  abort_all(so.so_q);
  NetError error = so.so_pcb != nullptr && so.Is(SS_ISCONNECTED) ? disconnect_and_linger(so) : NET_OK;
  if (so.so_pcb != nullptr) {
    const NetError detach_error = tcp_usrreq(so, TcpRequest::DETACH);
    if (error == NET_OK) error = detach_error;
  }
  ZMX_ASSERT((so.so_state & SS_NOFDREF) == 0);
  so.so_state |= SS_NOFDREF;
  so.closed_order = ++closes;
  return error;
}

void sofree(Socket& so) {
  if (!so.IsAbandoned()) return;
  if (so.so_head != nullptr) {
    if (so.so_pcb != nullptr || so.so_head->so_q.Contains(&so)) return;
    std::exchange(so.so_head, nullptr)->so_q0.Remove(&so);
  }
  // Nobody will read it, and behind a full ring the peer would wait for ever, and keep the record with it.
  so.so_rcv.Discard(so.so_rcv.size());
  if (so.so_pcb == nullptr) {
    socantrcvmore(so);
    free_records.AddTail(&so);
  }
  record_waiters.WakeAll();  // A connection in TIME_WAIT will do for them too.
}

bool so_sleep(Socket& so, int seconds) {
  constexpr u64 MS_PER_S = 1000;
  if (seconds <= 0) {
    so.events.Sleep("p:so_sleep");
    return true;
  }
  semaphore* event = so.events.Register();
  {
    const StackUnlock asleep;
    if (procure_within_ms(event, static_cast<u64>(seconds) * MS_PER_S, "p1:so_sleep")) return true;
  }
  return so.events.Cancel();
}

void soisconnecting(Socket& so) { change_state(so, SS_ISCONNECTED | SS_ISDISCONNECTING, SS_ISCONNECTING); }

void soisconnected(Socket& so) {
  change_state(so, SS_ISCONNECTING | SS_ISDISCONNECTING, SS_ISCONNECTED);
  Socket* listener = so.so_head;
  if (listener == nullptr) return wake_everyone(so);
  listener->so_q0.Remove(&so);
  listener->so_q.AddTail(&so);
  wake_everyone(*listener);
}

void soisdisconnecting(Socket& so) {
  change_state(so, SS_ISCONNECTING, SS_ISDISCONNECTING | SS_CANTSENDMORE | SS_CANTRCVMORE);
  wake_everyone(so);
}

void soisdisconnected(Socket& so) {
  change_state(so, SS_ISCONNECTING | SS_ISCONNECTED | SS_ISDISCONNECTING,
               SS_CANTSENDMORE | SS_CANTRCVMORE | SS_ISDISCONNECTED);
  wake_everyone(so);
  record_waiters.WakeAll();  // It may have entered TIME_WAIT.
}

void socantsendmore(Socket& so) {
  so.so_state |= SS_CANTSENDMORE;
  so.so_snd.waiters.WakeAll();
}

// A sender that waits for room may be waiting for a peer that has gone.
void socantrcvmore(Socket& so) {
  so.so_state |= SS_CANTRCVMORE;
  so.so_rcv.waiters.WakeAll();
  so.so_snd.waiters.WakeAll();
}

}  // namespace zmx
