#include "syscon/ports/client_socket.h"

#include <algorithm>
#include <utility>

#include "kernel/print.h"
#include "net/socket.h"
#include "syscon/ports/tcp_stream.h"
#include "syscon/ports/time_limit.h"

namespace zmx {
namespace {

constexpr int RETRY_MS = 2000;

}  // namespace

void CClientSocket::InitResources() {
  ZMX_ASSERT(!Initd);
  Initd = true;
  const ThreadEntry body = [](void* self) { return static_cast<CClientSocket*>(self)->ConnectForEver(); };
  CPlatformServices::ThreadStart(&thread_, body, this, 0, "ClientThread");
}

bool CClientSocket::Init(in_addr address, int port) {
  ZMX_ASSERT(Initd);
  if (!std::in_range<u16>(port)) return false;
  {
    const MutexLock hold(state_mutex_);
    server_ = {address, static_cast<u16>(port)};
    enabled_ = true;
    new_connection_ = sends_refused_ = false;
  }
  CPlatformServices::SemaphorePost(&start_);
  return true;
}

void CClientSocket::Shutdown() {
  ZMX_ASSERT(Initd);
  {
    const MutexLock hold(state_mutex_);
    enabled_ = false;
    BreakSend();  // Nobody waits for the server any more.
  }
  RequestDisconnect();
}

int CClientSocket::ConnectForEver() {
  for (;;) {
    CPlatformServices::SemaphoreWait(&start_);
    while (enabled_) {
      if (Connect()) {
        CPlatformServices::SemaphoreWait(&disconnect_);
        Close();
      } else if (enabled_) {
        CPlatformServices::Sleep(RETRY_MS);
      }
    }
  }
}

bool CClientSocket::Connect() {
  const MutexLock hold(state_mutex_);
  const sockaddr server = server_;
  NetError ignored = NET_OK;
  const int attempt = socket(&ignored);
  if (attempt < 0) {
    puts("ClientSocket: Error creating socket...");
    return false;
  }
  socket_enable(attempt, NET_LEVEL_TCP, NET_TCP_NODELAY);
  bool connected = false;
  {
    const MutexUnlock waiting(state_mutex_);
    connected = connect(attempt, server, &ignored) == 0;
  }
  if (!connected || !enabled_ || server != server_) {
    tcp_close(attempt);
    return false;
  }
  new_connection_ = true;
  socket_ = attempt;
  return true;
}

// Descriptors are used again at once, so neither side may still hold this one.
void CClientSocket::Close() {
  const MutexLock no_receiver(receive_mutex_);
  const MutexLock no_sender(send_mutex_);
  const MutexLock hold(state_mutex_);
  tcp_close(std::exchange(socket_, -1));
  disconnect_requested_ = false;
}

int CClientSocket::UsableSocket() {
  const MutexLock hold(state_mutex_);
  return disconnect_requested_ ? -1 : socket_;
}

// A send that waits ends by itself: the server has ended its stream, or the connection has failed.
void CClientSocket::RequestDisconnect() {
  const MutexLock hold(state_mutex_);
  if (socket_ == -1 || std::exchange(disconnect_requested_, true)) return;
  CPlatformServices::SemaphorePost(&disconnect_);
}

void CClientSocket::BreakSend() {
  if (sending_) tcp_break_send(socket_);
}

void CClientSocket::RefuseSends(bool refuse) {
  const MutexLock hold(state_mutex_);
  sends_refused_ = refuse;
  if (refuse) BreakSend();
}

bool CClientSocket::CheckNewConnection() {
  const MutexLock hold(state_mutex_);
  return std::exchange(new_connection_, false);
}

bool CClientSocket::Send(std::span<const u8> data) {
  const MutexLock only_sender(send_mutex_);
  bool sent = false;
  {
    const MutexLock hold(state_mutex_);
    if (socket_ == -1 || disconnect_requested_ || sends_refused_) return false;
    sending_ = true;
    {
      const MutexUnlock waiting(state_mutex_);
      NetError ignored = NET_OK;
      sent = send_or(socket_, data, {}, nullptr, &ignored) >= 0;
    }
    sending_ = false;
  }
  if (!sent) RequestDisconnect();
  return sent;
}

size_t CClientSocket::ReceiveTimeout(std::span<u8> buffer, int timeoutMs) {
  TimeLimit limit(std::max(timeoutMs, 0));
  const MutexLock only_receiver(receive_mutex_);
  const int fd = UsableSocket();
  if (fd == -1) {
    procure_one({limit.event()});
    return 0;
  }
  const std::optional<size_t> count = tcp_receive_or(fd, buffer, limit.event(), nullptr);
  if (!count) RequestDisconnect();
  return count.value_or(0);
}

}  // namespace zmx
