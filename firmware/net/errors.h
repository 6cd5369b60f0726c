// The stack's error codes. The numbers appear in console messages, so they are fixed.
#pragma once

namespace zmx {

enum NetError : int {
  NET_OK = 0,
  NET_ETIMEDOUT = 1,
  NET_ENOBUFS = 2,
  NET_EHOSTUNREACH = 3,
  NET_EHOSTDOWN = 4,
  NET_ENETDOWN = 5,
  NET_ENETUNREACH = 6,
  NET_ECONNREFUSED = 7,
  NET_ECONNRESET = 8,
  NET_EISCONN = 9,
  NET_ENOTCONN = 10,
  NET_EALREADY = 11,
  NET_EINVAL = 12,
  NET_EPIPE = 13,
  NET_ECONNABORTED = 14,
  NET_EADDRINUSE = 15,
  NET_EADDRNOTAVAIL = 16,
  NET_EWOULDBLOCK = 17,
  NET_ENOPROTOOPT = 18,
  NET_EMSGSIZE = 19,
  NET_EAFNOSUPPORT = 20,
  NET_ENFILE = 21,
  NET_EINPROGRESS = 22,
  NET_EAGAIN = 23,
  NET_EIO = 24,
  NET_ENXIO = 25,
  NET_ENOSPC = 26,
  NET_ENOENT = 27,
  NET_ENOTDIR = 28,
  NET_EISDIR = 29,
  NET_EEXIST = 30,
  NET_ENAMETOOLONG = 31,
  NET_EBUSY = 32,
};

// "unknown" for any other number, and for NET_OK.
const char* net_strerror(int code);

}  // namespace zmx
