// The table of socket descriptors, and the frame of every call that takes one.
#pragma once

#include "net/tcp/socket_record.h"

namespace zmx {

// Under the stack lock. A reserved descriptor is neither free nor open.
int descriptor_reserve();  // The lowest free one, or -1.
void descriptor_open(int fd, Socket& so);
bool descriptor_withdraw(int fd, const Socket& so);  // Back to reserved, if it is still open on that record.
void descriptor_free(int fd);

// Keeps an open descriptor's record for a scope, even if another thread closes it meanwhile.
class [[nodiscard]] SocketInUse : Pinned {
 public:
  explicit SocketInUse(int fd);
  ~SocketInUse();

  explicit operator bool() const { return so_ != nullptr; }
  Socket& operator*() const { return *so_; }
  Socket* operator->() const { return so_; }

 private:
  Socket* so_ = nullptr;
};

// A count or a descriptor, or else an error.
struct Outcome {
  Outcome(int number) : value(number) {}
  Outcome(NetError reason) : error(reason) {}

  // What the named call returns to its user.
  int Report(const char* call, NetError* err) const;

  int value = 0;
  NetError error = NET_OK;
};

// Runs `Outcome operation(Socket&)`, which takes the locks that it needs.
template <typename Operation>
int socket_call(const char* call, int fd, NetError* err, Operation operation) {
  const SocketInUse so(fd);
  return (so ? Outcome(operation(*so)) : Outcome(NET_EINVAL)).Report(call, err);
}

// The same under the stack lock.
template <typename Operation>
int locked_socket_call(const char* call, int fd, NetError* err, Operation operation) {
  return socket_call(call, fd, err, [&](Socket& so) {
    const StackLock hold;
    return operation(so);
  });
}

}  // namespace zmx
