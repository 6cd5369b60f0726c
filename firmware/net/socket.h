// TCP sockets, on descriptors 0-31. For threads that do not hold the stack lock.
//
// A call that fails returns -1 (or null) and stores the reason in `*err`; without `err` it prints it. A
// descriptor that is not open gives NET_EINVAL. One thread may close or shut down a socket while another
// waits in a call on it: that call then ends.
#pragma once

#include <span>

#include "kernel/semaphore.h"
#include "net/address.h"
#include "net/errors.h"

namespace zmx {

inline constexpr int MAX_SOCKETS = 32;

// Waits while closed connections that are still finishing hold all the records.
int socket(NetError* err = nullptr);

// Frees the descriptor even when it fails. What was sent is still delivered, unless NET_SO_LINGER says 0.
int socket_close(int fd, NetError* err = nullptr);

// Ends the sending direction, after what is already buffered. A `send` that waits fails with NET_EPIPE.
int shutdown(int fd, NetError* err = nullptr);

int bind(int fd, const sockaddr& local, NetError* err = nullptr);
int getsockname(int fd, sockaddr* local, NetError* err = nullptr);

// At most 1 + 1.5 x `backlog` connections wait to be accepted. The backlog is limited to 5.
int listen(int fd, int backlog, NetError* err = nullptr);

// `peer` may be null. It is cleared for a connection that was reset while it waited.
int accept(int fd, sockaddr* peer, NetError* err = nullptr);

// Waits for up to 75 s.
int connect(int fd, const sockaddr& peer, NetError* err = nullptr);

// As `connect`, but the wait also ends when one of `events` is posted: the wait takes that post, stores the
// event's index in `*woken` (-1 otherwise) and fails with NET_EINPROGRESS, while the connection goes on. The
// next call waits for it again.
int connect_or(int fd, const sockaddr& peer, Semaphores events, int* woken, NetError* err = nullptr);

// Waits, without a limit, until all of it is buffered, and returns its length.
int send(int fd, std::span<const u8> data, NetError* err = nullptr);

// What a wait for room does once the peer has ended its stream: a peer that has said all that it will may
// have gone, or may still read what it asked for.
enum class PeerEnded { FAILS, WAITS };

// As `send`, but a wait for room also ends when one of `events` is posted: the wait takes that post, stores
// the event's index in `*woken` (-1 otherwise) and returns how much it took. Once the peer has ended its
// stream, a wait fails with NET_EPIPE unless `ended` says WAITS, and what was taken is still delivered. A
// peer that reads, however slowly, gets all of it.
int send_or(int fd, std::span<const u8> data, Semaphores events, int* woken, NetError* err = nullptr,
            PeerEnded ended = PeerEnded::FAILS);

// Bytes buffered for the peer beyond the room that its window offers: it takes them only once it reads
// again. 0 once the connection has ended.
int send_held_back(int fd, NetError* err = nullptr);

// Bytes that `send` took and the peer has not acknowledged yet, sent or still buffered: as long as the count
// falls, the peer is taking what it is sent, however little room each acknowledgement makes.
int send_unacknowledged(int fd, NetError* err = nullptr);

// Waits until the peer has acknowledged all that `send` took, or one of `events` is posted, as `send_or`
// does, and returns how much it has not acknowledged yet: 0 when it has all. It fails as `send` would.
int acknowledged_or(int fd, Semaphores events, int* woken, NetError* err = nullptr);

// Waits for at least one byte. Buffered bytes come first; then an error, once; then 0, the end of the stream.
int recv(int fd, std::span<u8> buffer, NetError* err = nullptr);

// To wait for several things at once: `begin` gives a semaphore to wait on. If the wait took it, call
// `complete`; if it ended otherwise, call `cancel`. After a null from `begin`, call neither.
semaphore* accept_begin(int fd, NetError* err = nullptr);
int accept_complete(int fd, sockaddr* peer, NetError* err = nullptr);
void accept_cancel(int fd);

// Null when nothing more will come: `recv` then tells, without waiting, whether that is an error.
semaphore* recv_begin(int fd);
void recv_complete(int fd);  // Then call `recv`.
void recv_cancel(int fd);

// Whether nothing more will come: the peer has ended its stream, or the connection has failed. What came
// before may still wait to be read.
bool recv_ended(int fd);

inline constexpr int NET_LEVEL_SOCKET = 1;
inline constexpr int NET_SO_DEBUG = 1;  // Accepted, without effect.
inline constexpr int NET_SO_KEEPALIVE = 2;
inline constexpr int NET_SO_DONTROUTE = 4;  // Likewise.
inline constexpr int NET_SO_REUSEADDR = 8;
inline constexpr int NET_SO_REUSEPORT = 16;
inline constexpr int NET_SO_LINGER = 32;

inline constexpr int NET_LEVEL_TCP = 6;
inline constexpr int NET_TCP_NODELAY = 1;

// The value of NET_SO_LINGER. The other options take an int.
struct Linger {
  int on = 0;
  int seconds = 0;  // How long closing waits for the peer. With 0 it resets the connection.
};

// Accepted connections inherit their listener's options.
int setsockopt(int fd, int level, int option, const void* value, size_t length, NetError* err = nullptr);

inline int socket_enable(int fd, int level, int option, NetError* err = nullptr) {
  const int on = 1;
  return setsockopt(fd, level, option, &on, sizeof on, err);
}

// Records, not descriptors: a closed connection keeps its record until TCP has finished with it.
int sockets_in_use();

}  // namespace zmx
