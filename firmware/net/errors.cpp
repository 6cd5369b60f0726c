/*
 * Turns an error code into a short fixed text by searching a table that pairs the two.
 */
#include "net/errors.h"

namespace zmx {
namespace {

struct ErrorText {
  NetError code;
  const char* text;
};

// Rows are found by their code, not by their place, so their order is free. A code added to
// NetError needs a row here, or it prints as "unknown".
constexpr ErrorText ERROR_TEXTS[] = {
    {NET_ETIMEDOUT, "timeout"},
    {NET_ENOBUFS, "no buffers"},
    {NET_EHOSTUNREACH, "host unreachable"},
    {NET_EHOSTDOWN, "host down"},
    {NET_ENETDOWN, "network down"},
    {NET_ENETUNREACH, "network unreachable"},
    {NET_ECONNREFUSED, "connection refused"},
    {NET_ECONNRESET, "connection reset"},
    {NET_EISCONN, "is connected"},
    {NET_ENOTCONN, "not connected"},
    {NET_EALREADY, "already"},
    {NET_EINVAL, "invalid parameter"},
    {NET_EPIPE, "broken pipe"},
    {NET_ECONNABORTED, "connection aborted"},
    {NET_EADDRINUSE, "address in use"},
    {NET_EADDRNOTAVAIL, "address not available"},
    {NET_EWOULDBLOCK, "would block"},
    {NET_ENOPROTOOPT, "no protocol option"},
    {NET_EMSGSIZE, "message size"},
    {NET_EAFNOSUPPORT, "address family not supported"},
    {NET_ENFILE, "number of files exceeded"},
    {NET_EINPROGRESS, "in progress"},
    {NET_EAGAIN, "again"},
    {NET_EIO, "input/output error"},
    {NET_ENXIO, "no such device or address"},
    {NET_ENOSPC, "no space left on device"},
    {NET_ENOENT, "no such file or directory"},
    {NET_ENOTDIR, "not a directory"},
    {NET_EISDIR, "is a directory"},
    {NET_EEXIST, "file exists"},
    {NET_ENAMETOOLONG, "file name too long"},
    {NET_EBUSY, "resource busy"},
};

}  // namespace

// Takes a plain int, so any number may be passed: 12 gives "invalid parameter", while 0 and 33
// match no row and fall through. The texts are string literals, so the pointer stays valid and
// nobody frees it.
const char* net_strerror(int code) {
  for (const ErrorText& error : ERROR_TEXTS)
    if (error.code == code) return error.text;
  return "unknown";
}

}  // namespace zmx
