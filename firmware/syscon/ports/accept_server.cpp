#include "syscon/ports/accept_server.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/print.h"
#include "net/socket.h"
#include "syscon/ports/tcp_stream.h"

namespace zmx {
namespace {

constexpr int BACKLOG = 5;
constexpr int PAUSE_AFTER_FAILURE_MS = 100;

}  // namespace

bool CAcceptServer::SetServerPort(int port) {
  ZMX_ASSERT(Port == -1);
  Port = port;
  if (!Listen()) {
    tcp_close(listener_);
    return false;
  }
  const ThreadEntry body = [](void* self) { return static_cast<CAcceptServer*>(self)->AcceptForEver(); };
  CPlatformServices::ThreadStart(&thread_, body, this, 0, "AcceptThread");
  return true;
}

bool CAcceptServer::Listen() {
  const auto fail = [](const char* line) { return puts(line), false; };
  NetError ignored = NET_OK;
  listener_ = socket(&ignored);
  if (listener_ < 0) return fail("Network: Couldn't create socket");
  socket_enable(listener_, NET_LEVEL_SOCKET, NET_SO_REUSEADDR);
  socket_enable(listener_, NET_LEVEL_TCP, NET_TCP_NODELAY);
  if (bind(listener_, {.port = static_cast<u16>(Port)}, &ignored) != 0) return fail("Network: Couldn't bind");
  return listen(listener_, BACKLOG, &ignored) == 0 || fail("Network: Listen error");
}

void CAcceptServer::Start() {
  ZMX_ASSERT(Port != -1);
  started_ = true;
}

void CAcceptServer::Stop() {
  ZMX_ASSERT(Port != -1);
  started_ = false;
}

bool CAcceptServer::AddClient(IAcceptClient* client) { return Replace(nullptr, client); }
bool CAcceptServer::RemoveClient(IAcceptClient* client) { return Replace(client, nullptr); }

bool CAcceptServer::Replace(IAcceptClient* old_client, IAcceptClient* new_client) {
  const MutexLock hold(mutex_);
  Slot* const slot = std::ranges::find(slots_, old_client, &Slot::client);
  if (slot == slots_.end()) return false;
  slot->client = new_client;
  return true;
}

int CAcceptServer::AcceptForEver() {
  for (;;) {
    sockaddr peer;
    NetError ignored = NET_OK;
    const int connection = accept(listener_, &peer, &ignored);
    if (connection < 0) {
      CPlatformServices::Sleep(PAUSE_AFTER_FAILURE_MS);
      continue;
    }
    // One without an address was reset while it waited, and must not displace a live one.
    if (!started_ || peer.address == ADDRESS_ANY || !AttachTo(connection, peer.address))
      tcp_close(connection);
  }
}

// A peer that comes back takes the place of its old connection, which it may have lost without our knowing.
// Else a free client takes it, or else one whose peer has ended its stream: that one is sent its answers only
// while nobody else wants the port.
bool CAcceptServer::AttachTo(int socket, in_addr peer) {
  const MutexLock hold(mutex_);
  const auto is_alive = [](const Slot& slot) { return slot.client != nullptr && slot.client->IsAlive(); };
  Slot* slot =
      std::ranges::find_if(slots_, [&](const Slot& s) { return s.last_peer == peer && is_alive(s); });
  if (slot == slots_.end())
    slot = std::ranges::find_if(slots_, [&](const Slot& s) { return is_alive(s) && s.client->IsFree(); });
  if (slot == slots_.end())
    slot = std::ranges::find_if(slots_, [&](const Slot& s) { return is_alive(s) && s.client->IsLeaving(); });
  if (slot == slots_.end() || !slot->client->Attach(socket)) return false;
  slot->last_peer = peer;
  return true;
}

}  // namespace zmx
