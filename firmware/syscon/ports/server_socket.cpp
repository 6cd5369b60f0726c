#include "syscon/ports/server_socket.h"

#include <algorithm>
#include <utility>

#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "net/socket.h"
#include "syscon/ports/tcp_stream.h"
#include "syscon/ports/time_limit.h"

namespace zmx {
namespace {

// The accept server holds every other newcomer to the port while it offers one connection. The thread takes
// an offer at once, or as soon as both sides have let go of the old peer, which each does when asked.
constexpr int OFFER_WAIT_MS = 1000;

constexpr const char* RECEIVE_STATE_NAMES[] = {"NOT_CONNECTED", "CONNECTED", "DELAY", "RECEIVE"};
constexpr const char* SEND_STATE_NAMES[] = {"NOT_CONNECTED", "CONNECTED", "SEND"};

}  // namespace

struct CServerSocket::Transition {
  TServerState from;
  Event event;
  TServerState to;
  void (CServerSocket::*action)() = nullptr;
};

// The thread waits only for the events that have a row in its state; the others stay pending.
constexpr CServerSocket::Transition CServerSocket::TRANSITIONS[] = {
    {TServerState::SHUT_DOWN, CONNECT, TServerState::NOT_CONNECTED},
    {TServerState::SHUT_DOWN, OFFERED, TServerState::SHUT_DOWN, &CServerSocket::RefuseOffer},
    {TServerState::NOT_CONNECTED, OFFERED, TServerState::CONNECTED, &CServerSocket::TakeOffer},
    {TServerState::NOT_CONNECTED, SHUTDOWN, TServerState::SHUT_DOWN},

    {TServerState::CONNECTED, TX_GONE, TServerState::RX_DISCONNECTING, &CServerSocket::rxdisconnect_request},
    {TServerState::CONNECTED, RX_GONE, TServerState::TX_DISCONNECTING, &CServerSocket::txdisconnect_request},
    {TServerState::RX_DISCONNECTING, RX_GONE, TServerState::NOT_CONNECTED, &CServerSocket::CloseSocket},
    {TServerState::TX_DISCONNECTING, TX_GONE, TServerState::NOT_CONNECTED, &CServerSocket::CloseSocket},
    {TServerState::TX_DISCONNECTING, OFFERED, TServerState::TX_RECONNECTING, &CServerSocket::BreakSend},

    {TServerState::CONNECTED, OFFERED, TServerState::RECONNECTING, &CServerSocket::Disconnect},
    {TServerState::RECONNECTING, TX_GONE, TServerState::RX_RECONNECTING},
    {TServerState::RECONNECTING, RX_GONE, TServerState::TX_RECONNECTING},
    {TServerState::RX_RECONNECTING, RX_GONE, TServerState::CONNECTED, &CServerSocket::TakeOffer},
    {TServerState::TX_RECONNECTING, TX_GONE, TServerState::CONNECTED, &CServerSocket::TakeOffer},

    {TServerState::CONNECTED, SHUTDOWN, TServerState::SHUTTING_DOWN, &CServerSocket::Disconnect},
    {TServerState::SHUTTING_DOWN, TX_GONE, TServerState::RX_SHUTTING_DOWN},
    {TServerState::SHUTTING_DOWN, RX_GONE, TServerState::TX_SHUTTING_DOWN},
    {TServerState::RX_SHUTTING_DOWN, RX_GONE, TServerState::SHUT_DOWN, &CServerSocket::CloseSocket},
    {TServerState::TX_SHUTTING_DOWN, TX_GONE, TServerState::SHUT_DOWN, &CServerSocket::CloseSocket},
};

void CServerSocket::Indication::Post() {
  const CriticalSection critical;
  if (!std::exchange(pending_, true)) sema_post(&event_);
}

bool CServerSocket::Indication::Clear() {
  const CriticalSection critical;
  sema_try_procure(&event_);
  return std::exchange(pending_, false);
}

void CServerSocket::InitResources() {
  ZMX_ASSERT(!Initd);
  Initd = true;
  const ThreadEntry body = [](void* self) { return static_cast<CServerSocket*>(self)->ServeForEver(); };
  CPlatformServices::ThreadStart(&thread_, body, this, 0, "ServerThread");
}

bool CServerSocket::Init(int port) {
  ZMX_ASSERT(Initd);
  port_ = port;
  new_connection_ = false;
  RefuseSends(false);
  events_[CONNECT].Post();
  return true;
}

void CServerSocket::Shutdown() {
  ZMX_ASSERT(Initd);
  events_[SHUTDOWN].Post();
  port_ = -1;
}

bool CServerSocket::CheckNewConnection() {
  const CriticalSection critical;
  peers_checked_ = true;
  return std::exchange(new_connection_, false);
}

bool CServerSocket::HasNewConnection() const {
  const CriticalSection critical;
  return new_connection_;
}

// ---- The server's side ----

int CServerSocket::ServeForEver() {
  const MutexLock hold(server_mutex_);
  for (;;) {
    std::array<const Transition*, EVENT_COUNT> rows{};
    std::array<semaphore*, EVENT_COUNT> awaited{};
    for (const Transition& row : TRANSITIONS) {
      if (row.from != server_state_) continue;
      rows[row.event] = &row;
      awaited[row.event] = events_[row.event].event();
    }
    const Transition* row = nullptr;
    {
      const MutexUnlock waiting(server_mutex_);
      row = rows[sema_procure_any(awaited, "procure_one")];
    }
    if (!events_[row->event].Clear()) continue;  // An offer withdrawn as the thread woke for it.
    server_state_ = row->to;
    if (row->action != nullptr) (this->*row->action)();
  }
}

bool CServerSocket::TakesOffers() const {
  return server_state_ != TServerState::SHUT_DOWN && server_state_ < TServerState::SHUTTING_DOWN;
}

bool CServerSocket::IsAlive() {
  const MutexLock hold(server_mutex_);
  return TakesOffers();
}

// It is sent the rest of its answers, unless a newcomer wants its place meanwhile.
bool CServerSocket::IsLeaving() {
  const MutexLock hold(server_mutex_);
  return TakesOffers() && server_state_ != TServerState::NOT_CONNECTED && socket_ >= 0 && recv_ended(socket_);
}

// An offer that the thread has not taken in time is withdrawn, and the accept server closes the connection.
bool CServerSocket::Attach(int socket) {
  const MutexLock hold(server_mutex_);
  if (!TakesOffers()) return false;
  offered_socket_ = socket;
  events_[OFFERED].Post();
  {
    TimeLimit limit(OFFER_WAIT_MS);
    const MutexUnlock waiting(server_mutex_);
    procure_one({offer_answered_.event(), limit.event()});
  }
  offer_answered_.Clear();
  if (offered_socket_ == -1) return true;
  events_[OFFERED].Clear();
  offered_socket_ = -1;
  return false;
}

// An offer withdrawn while the old peer went leaves the port without one.
void CServerSocket::TakeOffer() {
  CloseSocket();
  if (offered_socket_ == -1) {
    server_state_ = TServerState::NOT_CONNECTED;
    return;
  }
  events_[OFFERED].Clear();  // One made while the old peer went has not been heard.
  offer_answered_.Post();
  socket_ = std::exchange(offered_socket_, -1);
  {
    const CriticalSection critical;
    ++peers_;
    new_connection_ = true;  // Before its first byte can be read.
  }
  txconnect_request();  // Before its first request can be answered.
  rxconnect_request();
}

void CServerSocket::RefuseOffer() {
  tcp_close(std::exchange(offered_socket_, -1));
  offer_answered_.Post();
}

void CServerSocket::CloseSocket() { tcp_close(std::exchange(socket_, -1)); }

void CServerSocket::Disconnect() {
  rxdisconnect_request();
  txdisconnect_request();
  BreakSend();
}

// A send to a peer that is replaced, or on a port that shuts down, waits for nobody.
void CServerSocket::BreakSend() {
  const MutexLock hold(send_mutex_);
  if (send_state_ == TSendState::SEND) tcp_break_send(socket_);
}

// ---- The receiving side ----

void CServerSocket::rxconnect_request() {
  const MutexLock hold(receive_mutex_);
  if (receive_state_ == TReceiveState::DELAY) return receive_wake_.Post();
  if (receive_state_ != TReceiveState::NOT_CONNECTED)
    Invalid(__func__, "receive", RECEIVE_STATE_NAMES[static_cast<int>(receive_state_)]);
  receive_state_ = TReceiveState::CONNECTED;
}

void CServerSocket::rxdisconnect_request() {
  const MutexLock hold(receive_mutex_);
  if (receive_state_ == TReceiveState::RECEIVE) {
    receive_disconnect_.Post();
  } else if (receive_state_ == TReceiveState::CONNECTED) {
    receive_state_ = TReceiveState::NOT_CONNECTED;
    events_[RX_GONE].Post();
  } else if (receive_wake_.Clear()) {  // The receiver has not yet heard of the connection.
    events_[RX_GONE].Post();
  }
}

size_t CServerSocket::ReceiveTimeout(std::span<u8> buffer, int timeoutMs) {
  TimeLimit limit(timeoutMs);
  const MutexLock hold(receive_mutex_);
  if (receive_state_ == TReceiveState::NOT_CONNECTED) return WaitForPeer(limit.event());
  if (receive_state_ == TReceiveState::CONNECTED) return Receive(buffer, limit.event());
  Invalid(__func__, "receive", RECEIVE_STATE_NAMES[static_cast<int>(receive_state_)]);
}

size_t CServerSocket::WaitForPeer(semaphore* limit) {
  receive_state_ = TReceiveState::DELAY;
  {
    const MutexUnlock waiting(receive_mutex_);
    procure_one({limit, receive_wake_.event()});
  }
  receive_state_ = receive_wake_.Clear() ? TReceiveState::CONNECTED : TReceiveState::NOT_CONNECTED;
  return 0;
}

size_t CServerSocket::Receive(std::span<u8> buffer, semaphore* limit) {
  receive_state_ = TReceiveState::RECEIVE;
  std::optional<size_t> count;
  {
    const MutexUnlock waiting(receive_mutex_);
    count = tcp_receive_or(socket_, buffer, limit, receive_disconnect_.event());
  }
  if (!receive_disconnect_.Clear() && count) {
    receive_state_ = TReceiveState::CONNECTED;
    return *count;
  }
  // A last byte of the old peer's must not be taken for the first of the next one's.
  receive_state_ = TReceiveState::NOT_CONNECTED;
  events_[RX_GONE].Post();
  return 0;
}

// ---- The sending side ----

void CServerSocket::txconnect_request() {
  const MutexLock hold(send_mutex_);
  if (send_state_ != TSendState::NOT_CONNECTED)
    Invalid(__func__, "send", SEND_STATE_NAMES[static_cast<int>(send_state_)]);
  send_state_ = TSendState::CONNECTED;
}

void CServerSocket::txdisconnect_request() {
  const MutexLock hold(send_mutex_);
  if (send_state_ == TSendState::SEND) {
    send_disconnect_ = true;  // A peer that has ended its stream may still read the rest of its answers.
  } else if (send_state_ == TSendState::CONNECTED) {
    send_state_ = TSendState::NOT_CONNECTED;
    events_[TX_GONE].Post();
  }
}

void CServerSocket::RefuseSends(bool refuse) {
  const MutexLock hold(send_mutex_);
  sends_refused_ = refuse;
  if (!refuse || send_state_ != TSendState::SEND) return;
  send_disconnect_ = true;
  tcp_break_send(socket_);
}

bool CServerSocket::Send(std::span<const u8> data) {
  u32 peer = 0;
  {
    const CriticalSection critical;
    peer = peers_;
  }
  const MutexLock whole(whole_send_mutex_);
  const MutexLock hold(send_mutex_);
  if (send_state_ == TSendState::NOT_CONNECTED || sends_refused_) return true;
  if (const CriticalSection critical; peer != peers_ || (peers_checked_ && new_connection_)) return true;

  send_state_ = TSendState::SEND;
  NetError error = NET_OK;
  bool sent = false;
  {
    const MutexUnlock waiting(send_mutex_);
    sent = send(socket_, data, &error) >= 0;
    if (!sent && error != NET_EPIPE) debugf("send: errno %d\n", error);
  }
  const bool goes_on = !std::exchange(send_disconnect_, false) && sent;
  send_state_ = goes_on ? TSendState::CONNECTED : TSendState::NOT_CONNECTED;
  if (!goes_on) events_[TX_GONE].Post();
  return true;
}

void CServerSocket::DebugPrefix() const {
  printf("port %d@%p [%.16s@%p]: ", port_, this, kthread_current()->name.c_str(), kthread_current());
}

void CServerSocket::Invalid(const char* where, const char* side, const char* state) const {
  panic("port %d@%p: %s: %s state %s invalid", port_, this, where, side, state);
}

void CConsoleServerSocket::SendTelnetOptions() {
  enum : u8 { ECHO = 1, SUPPRESS_GO_AHEAD = 3, WILL = 0xFB, DO = 0xFD, IAC = 0xFF };
  constexpr u8 OPTIONS[][3] = {
      {IAC, DO, SUPPRESS_GO_AHEAD}, {IAC, WILL, ECHO}, {IAC, WILL, SUPPRESS_GO_AHEAD}};
  for (const auto& option : OPTIONS) Send(option);
}

}  // namespace zmx
