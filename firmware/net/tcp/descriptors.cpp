#include "net/tcp/descriptors.h"

#include <algorithm>

#include "kernel/print.h"
#include "net/socket.h"

namespace zmx {
namespace {

struct socket_descriptor {
  bool in_use = false;
  Socket* so = nullptr;
};

std::array<socket_descriptor, MAX_SOCKETS> descriptors;

bool in_range(int fd) { return fd >= 0 && fd < MAX_SOCKETS; }
socket_descriptor& entry(int fd) { return descriptors[static_cast<size_t>(fd)]; }

}  // namespace

int descriptor_reserve() {
  const auto unused = std::ranges::find(descriptors, false, &socket_descriptor::in_use);
  if (unused == descriptors.end()) return -1;
  unused->in_use = true;
  return static_cast<int>(unused - descriptors.begin());
}

void descriptor_open(int fd, Socket& so) { entry(fd).so = &so; }

bool descriptor_withdraw(int fd, const Socket& so) {
  if (entry(fd).so != &so) return false;
  entry(fd).so = nullptr;
  return true;
}

void descriptor_free(int fd) { entry(fd) = {}; }

SocketInUse::SocketInUse(int fd) {
  net_lock_check_free();
  const StackLock hold;
  if (in_range(fd)) so_ = entry(fd).so;
  if (so_ != nullptr) ++so_->calls_inside;
}

SocketInUse::~SocketInUse() {
  net_lock_check_free();
  if (so_ == nullptr) return;
  const StackLock hold;
  --so_->calls_inside;
  sofree(*so_);
}

int Outcome::Report(const char* call, NetError* err) const {
  if (error == NET_OK) return value;
  if (err != nullptr) {
    *err = error;
  } else {
    printf("%s: errno = %d\n", call, error);
  }
  return -1;
}

}  // namespace zmx
