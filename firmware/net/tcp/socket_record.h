// What lies between a descriptor and its TCP connection: the pool of socket records, a listener's queues, and
// the changes of state that wake users. All under the stack lock.
#pragma once

#include <utility>

#include "base/intrusive_list.h"
#include "net/errors.h"
#include "net/tcp/sockbuf.h"

namespace zmx {

struct inpcb;

enum SocketState : u32 {
  SS_NOFDREF = 0x01,  // No descriptor refers to it: not yet accepted, or closed.
  SS_ISCONNECTED = 0x02,
  SS_ISCONNECTING = 0x04,
  SS_ISDISCONNECTING = 0x08,
  SS_CANTSENDMORE = 0x10,
  SS_CANTRCVMORE = 0x20,
  SS_RCVATMARK = 0x40,
  SS_ISDISCONNECTED = 0x80,
};

// The base links it into the free list or into one of its listener's queues.
struct Socket : TIntrusiveNode<> {
  u32 so_options = 0;  // Each option's number is its bit.
  u32 so_state = 0;
  int so_linger = 0;
  NetError so_error = NET_OK;  // From TCP, for the next call.
  inpcb* so_pcb = nullptr;     // Null once TCP has let go.
  int calls_inside = 0;
  u32 closed_order = 0;  // Counts the closes, so that the one closed first is the first to give way.

  Socket* so_head = nullptr;  // Its listener, until it is accepted.
  bool accepting = false;
  int so_qlimit = 0;
  TIntrusiveList<Socket> so_q0;  // Connections in their handshake,
  TIntrusiveList<Socket> so_q;   // and those that wait to be accepted.

  sockbuf so_snd;
  sockbuf so_rcv;
  Waiters events;  // Those in `connect`, `accept` or a lingering close.

  bool Is(u32 any_of_states) const { return (so_state & any_of_states) != 0; }
  bool Has(int option) const { return (so_options & static_cast<u32>(option)) != 0; }
  NetError TakeError() { return std::exchange(so_error, NET_OK); }

  // Only TCP still needs it.
  bool IsAbandoned() const { return Is(SS_NOFDREF) && calls_inside == 0; }
};

void so_init();

// Waits for a record if there is none. Null when TCP has no room.
Socket* socreate();

// A record for a connection that is coming in. Null when the backlog is full or there is none.
//
// A SYN gets one only while its listener's backlog has room and records are free (or only sit out
// TIME_WAIT) beyond a reserve: otherwise it is answered with a cookie and holds nothing, so that SYNs that
// nobody finishes cannot keep anyone out, and no handshake of a burst is reset to make room. A peer that
// proves a cookie (`proven`) gets one while fewer than the backlog wait to be accepted, however many
// handshakes there are, and an abandoned connection gives way to it when none is free; beyond the backlog,
// only as a SYN would.
Socket* sonewconn(Socket& listener, bool proven);

// Takes the oldest connection off the listener's completed queue.
Socket& soaccept(Socket& listener);

// The caller is inside a call on it, so the record stays until that has left.
NetError soclose(Socket& so);

// Returns the record to the pool, unless a descriptor, a call, TCP or a listener still has it.
void sofree(Socket& so);

// Waits for an event, for ever with 0 seconds. False when the time ran out.
bool so_sleep(Socket& so, int seconds);

// For TCP.
void soisconnecting(Socket& so);
void soisconnected(Socket& so);
void soisdisconnecting(Socket& so);
void soisdisconnected(Socket& so);
void socantsendmore(Socket& so);
void socantrcvmore(Socket& so);

}  // namespace zmx
