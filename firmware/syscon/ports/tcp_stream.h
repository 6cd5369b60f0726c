// What the core's server and client sockets both do with a connection.
#pragma once

#include <optional>
#include <span>

#include "kernel/semaphore.h"

namespace zmx {

// Waits for data, the limit or the other event, either of which may be null. Returns the bytes read, 0 when
// something else came first, and nothing once the stream has ended.
std::optional<size_t> tcp_receive_or(int fd, std::span<u8> buffer, semaphore* limit, semaphore* event);

// Ends a send that waits. Closing then resets the connection, since what is buffered may never be taken.
void tcp_break_send(int fd);

void tcp_close(int fd);  // -1 is ignored.

}  // namespace zmx
