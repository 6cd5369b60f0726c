// The card's stack against that of Linux, over a TAP device in a network namespace of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "base/bytes.h"
#include "net/socket.h"
#include "net/udp.h"
#include "sim/host/pacer.h"
#include "sim/host/tap_uplink.h"
#include "sim/peers/packets.h"
#include "tests/interop/simulator.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

constexpr u16 ECHO_PORT = 7;
constexpr u16 GREETING_PORT = 13;
// The count that m_in_use() must return to once the flood is over and the unread socket is closed;
// a higher figure would mean that a buffer was never given back.
constexpr u32 BUFFERS_IN_RINGS = 3 * 64;

// Sends each piece back as it arrives, so a stream of any length passes through the 8192 bytes. A
// count of zero, the end of the peer's stream, or a negative one ends the loop, and serve() then
// closes the socket.
void echo(int fd) {
  std::array<u8, 8192> buffer{};
  for (int count = 0; (count = recv(fd, buffer)) > 0;) send(fd, std::span(buffer).first(count));
}

void greet(int fd) { send(fd, bytes_of("hello\n")); }

// Handles one connection at a time: the next accept() comes after the service has returned and the
// socket is closed. Until then further clients wait in the listener's backlog.
[[noreturn]] void serve(u16 port, void (*service)(int)) {
  const int listener = socket();
  bind(listener, {.port = port});
  listen(listener, 5);
  for (;;) {
    const int fd = accept(listener, nullptr);
    service(fd);
    socket_close(fd);
  }
}

class LinuxNetwork : public testing::Test {
 protected:
  // The order matters: the uplink opens the TAP device that enter_network_namespace() makes, and
  // the 100 ms let both servers get as far as listening before the host can reach them.
  LinuxNetwork() {
    enter_network_namespace();
    StartNetwork(board);
    board.Spawn([] { serve(ECHO_PORT, echo); });
    board.Spawn([] { serve(GREETING_PORT, greet); });
    board.RunFor(100ms);
    uplink.emplace(poller, lan(), TAP_DEVICE);
  }

  sim::Lan& lan() { return board.lan(sim::BACKPLANE_B); }

  // Runs a script, which must succeed, while the board keeps pace with the wall clock.
  void Script(const std::string& script, double speed = 1) {
    // shell() blocks until bash ends, so it runs on a thread of its own while this one steps the
    // board; otherwise the commands would wait for a card that stands still. With -e and pipefail,
    // a failure anywhere in a pipeline fails the script.
    auto running = std::async(std::launch::async, shell, "set -e -o pipefail; CARD=10.10.0.201\n" + script);
    sim::Pacer pacer(board.engine(), poller, speed);
    while (running.wait_for(0s) != std::future_status::ready) pacer.Step();
    const ShellResult result = running.get();
    EXPECT_EQ(result.status, 0) << result.output;
  }

  // At the end of its input nc -N shuts down its sending side, echo() sees the end and closes, and
  // cmp gets the end of the stream. Missing bytes therefore fail the test as well as changed ones.
  // A count of 8 sends 8 * 1048576 = 8388608 bytes.
  void EchoMegabytes(int count, double speed) {
    Script("data=$(mktemp); trap 'rm $data' EXIT; head -c " + std::to_string(count) +
               "M /dev/urandom >$data; nc -N $CARD 7 <$data | cmp - $data",
           speed);
  }

  Board board;
  sim::Poller poller;
  // Optional, because the device it opens does not exist until the constructor's body has run.
  // Declared last, so that it is destroyed before the poller and the board that it was given.
  std::optional<sim::TapUplink> uplink;
};

TEST_F(LinuxNetwork, AnswersPingUpToAFullFrame) {
  // A payload of 1472 bytes with 8 of ICMP and 20 of IP header makes 1500, a full Ethernet frame.
  // At the other end 18 + 28 = 46 is the least that a frame carries, so 17 needs a byte of
  // padding.
  Script(R"(
    for size in 0 1 17 18 56 1471 1472; do
      reply=$(ping -n -c 1 -W 20 -p 5aa5c3 -s $size $CARD)
      if grep -E 'wrong data|BAD CHECKSUM|truncated' <<<"$reply"; then exit 1; fi
    done
    ping -n -b -c 1 -W 20 10.10.0.255 | grep "from $CARD"
  )");
}

TEST_F(LinuxNetwork, EchoesMegabytesUnchanged) { EchoMegabytes(8, 1); }

// Fast, so that the card's time-outs, which are seconds long, do not take all day.
TEST_F(LinuxNetwork, EchoesMegabytesUnchangedDespiteLossDuplicationAndReordering) {
  lan().SetFaults({.loss = 0.02, .duplication = 0.02, .reordering = 0.02});
  EchoMegabytes(2, 10);
}

TEST_F(LinuxNetwork, ShortConnectionsClosedByEitherSideNeverStall) {
  int syns = 0;
  lan().SetFilter([&](const sim::Station& /*sender*/, sim::ByteView frame) {
    const std::optional<sim::IpPacket> packet = sim::IpPacket::InFrame(frame);
    const std::optional<sim::TcpSegment> segment = packet ? sim::TcpSegment::Decode(*packet) : std::nullopt;
    // Equality, not a test of the one bit, so that the SYN with ACK that answers an opening is not
    // counted.
    if (segment && segment->flags == sim::TcpSegment::SYN) ++syns;
    return true;
  });
  // In the first loop the card closes first, so the second read must meet the end of the stream.
  // In the second loop the client closes first, after its line has come back.
  Script(R"(
    for visit in {1..500}; do
      exec 3<>/dev/tcp/$CARD/13
      read -r -u 3 line; [ "$line" = hello ]
      if read -r -u 3 line; then exit 1; fi
      exec 3>&-
    done
    for visit in {1..500}; do
      exec 3<>/dev/tcp/$CARD/7
      echo $visit >&3; read -r -u 3 line; [ "$line" = $visit ]
      exec 3>&-
    done
  )",
         10);
  // A busy machine may hold the board up until Linux repeats one or two.
  EXPECT_THAT(syns, testing::AllOf(testing::Ge(1000), testing::Le(1005)));
}

TEST_F(LinuxNetwork, ShrugsOffFloodsAndOversizedPackets) {
  // Bound but never read, so that datagrams for port 17664 pile up in its queue, while the test
  // binds nothing to 17665.
  udp_endpoint unread;
  board.Run([&] { udp_socket(&unread), udp_bind(&unread, {.port = 17664}); });
  Script(R"(
    ping -n -c 1 -W 20 $CARD
    for port in 17664 17665; do
      for datagram in {1..500}; do echo x >/dev/udp/$CARD/$port; done
    done
    for size in 1473 9000 65507; do
      if ping -n -c 1 -W 0.2 -s $size $CARD; then exit 1; fi
    done
  )");
  EXPECT_GT(unread.queue.size(), 1);
  Script(
      "ping -n -c 1 -W 20 $CARD; [ $(nc -d $CARD 13) = hello ]; [ $(echo alive | nc -N $CARD 7) = alive ]");

  // Closing gives up the datagrams still queued, and the board runs on for eleven seconds before
  // the buffers are counted.
  board.Run([&] { udp_close(&unread); });
  board.RunFor(11s);
  EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
}

TEST(TapOption, PutsBothControllersOnTheHostsNetwork) {
  // Before the simulator starts, since a child process inherits the namespace of its parent.
  enter_network_namespace();
  const Simulator simulator(std::string("--tap ") + TAP_DEVICE);
  for (const char* controller : {"10.10.0.201", "10.10.0.202"}) {
    const ShellResult result = shell(std::string("ping -n -c 1 -W 20 ") + controller);
    EXPECT_EQ(result.status, 0) << result.output;
  }
}

}  // namespace
}  // namespace zmx::test
