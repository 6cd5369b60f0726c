/*
 * Puts a simulated connection through slow reading on a link with loss or a cut.
 * begin_reading_slowly must come before the data, so that the window and the stall are in force
 * when it arrives; read_slowly then alternates reads with simulated time. Neither takes the loss
 * off the network again.
 */
#include "tests/support/slow_reader.h"

#include "sim/frame/lan.h"

namespace zmx::test {

using namespace std::chrono_literals;

const std::vector<SlowReader> SLOW_READERS = {
    {.name = "every 300 ms at 5 % loss", .size = 1'000'000, .loss = 0.05, .every = 300ms},
    {.name = "every 300 ms at 10 % loss", .size = 1'000'000, .loss = 0.1, .every = 300ms},
    {.name = "pausing 3 s", .size = 300'000, .every = 10ms, .pause = 3s},
    {.name = "960 bytes a second", .size = 20'000, .window = 1024, .every = 1s, .takes = 960},
    {.name = "behind a cut of 1.5 s", .size = 300'000, .every = 10ms, .pause = 400ms, .cut = 1500ms},
};

void begin_reading_slowly(Frame& frame, sim::TcpConnection& connection, const SlowReader& reader) {
  frame.lan(sim::BACKPLANE_B).SetFaults({reader.loss, 0, 0});
  connection.SetWindow(reader.window);
  connection.StallReading(true);
}

void read_slowly(Frame& frame, sim::TcpConnection& connection, const SlowReader& reader, size_t size,
                 sim::Time limit) {
  frame.RunFor(reader.pause);
  sim::Lan& lan = frame.lan(sim::BACKPLANE_B);
  lan.Cut(reader.cut > 0s);
  const sim::Time start = frame.now();
  while (connection.received().size() < size && !connection.was_reset() && frame.now() - start < limit) {
    connection.ReadSome(reader.takes);
    frame.RunFor(reader.every);
    // Checked after a step, so a cut of 1.5 s with steps of 10 ms lasts about 150 of them.
    if (lan.cut() && frame.now() - start >= reader.cut) lan.Cut(false);
  }
  lan.Cut(false);  // It may have had everything before the cut was over.
}

}  // namespace zmx::test
