// Listens on a TCP port for the life of the card, and hands each connection to one of its clients. It runs as
// the thread "AcceptThread".
#pragma once

#include <array>

#include "board/platform_services.h"
#include "net/address.h"

namespace zmx {

class IAcceptClient {
 public:
  virtual bool Attach(int socket) = 0;  // When it is true, the socket is the client's to close.
  virtual bool IsFree() const = 0;
  virtual bool IsAlive() = 0;
  virtual bool IsLeaving() = 0;  // Its peer has ended its stream: a newcomer may take its place.

 protected:
  ~IAcceptClient() = default;
};

class CAcceptServer : Pinned {
 public:
  bool SetServerPort(int port);  // Once.
  int GetServerPort() const { return Port; }

  // While it is stopped, connections are closed as they arrive.
  void Start();
  void Stop();

  bool AddClient(IAcceptClient* client);  // False when it has four.
  bool RemoveClient(IAcceptClient* client);

 private:
  struct Slot {
    IAcceptClient* client = nullptr;
    in_addr last_peer = ADDRESS_ANY;
  };

  bool Listen();
  [[noreturn]] int AcceptForEver();
  bool AttachTo(int socket, in_addr peer);
  bool Replace(IAcceptClient* old_client, IAcceptClient* new_client);

  int Port = -1;
  int listener_ = -1;
  bool started_ = false;
  PlatformMutexType mutex_;  // For the slots.
  std::array<Slot, 4> slots_;
  PlatformThreadType thread_;
};

}  // namespace zmx
