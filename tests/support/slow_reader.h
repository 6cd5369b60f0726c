// Honest readers that pause, read slowly or sit behind a bad link of the rear uplink. Each is stalled, and
// takes some of what it has left unread at each step.
#pragma once

#include <string>

#include "sim/peers/tcp_connection.h"
#include "tests/support/frame.h"

namespace zmx::test {

struct SlowReader {
  const char* name;
  size_t size;  // What it is sent: at least so many bytes.
  size_t window = 32768;
  double loss = 0;
  sim::Time every;
  size_t takes = std::string::npos;  // At each step.
  sim::Time pause = sim::Time(0);    // Before the first step.
  sim::Time cut = sim::Time(0);      // From the first step, so that its window update is lost.
};

// Those that a send limit of a second once cut off.
extern const std::vector<SlowReader> SLOW_READERS;

// Sets up the connection before it is sent anything.
void begin_reading_slowly(Frame& frame, sim::TcpConnection& connection, const SlowReader& reader);

// Until the connection has `size` bytes or ends, or the time runs out.
void read_slowly(Frame& frame, sim::TcpConnection& connection, const SlowReader& reader, size_t size,
                 sim::Time limit = std::chrono::minutes(10));

}  // namespace zmx::test
