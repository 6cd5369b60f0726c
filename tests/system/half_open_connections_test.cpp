// A stranger on the rear uplink sends SYNs from addresses that nobody answers for, over every listener, and
// renews them faster than the card gives them up. Each half-open connection holds a socket record, but the
// oldest gives way to a newcomer, so every service still answers at once.
#include <gtest/gtest.h>

#include "sim/peers/host.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

constexpr int HALF_OPEN = 200;
constexpr int FORGED_ADDRESSES = 40;
constexpr sim::Time RENEWAL = 10s;
constexpr sim::Time FLOOD = 120s;
constexpr sim::Time PATIENCE = 2s;

constexpr u16 FTP = 21;
constexpr u16 TELNET = 23;
constexpr u16 CORE_TALVEX = 25;
constexpr u16 TALVEX = 3737;

const std::vector<u16> SLAVE_LISTENERS = {TALVEX, 3738, TELNET, FTP};
const std::vector<u16> MASTER_LISTENERS = {TALVEX, 3738, TELNET, FTP,  CORE_TALVEX,
                                           4000,   4001, 4002,   4003, 2000};

void send_half_open_connections(Frame& frame, const std::vector<u16>& listeners, u16& next_port) {
  sim::Host& stranger = frame.host();
  for (int n = 0; n < HALF_OPEN; ++n) {
    const sim::Endpoint forged = {
        sim::address_on(sim::BACKPLANE_B, static_cast<u8>(100 + n % FORGED_ADDRESSES)), next_port++};
    const sim::Endpoint listener = {sim::controller_address(Slot::TOP), listeners[n % listeners.size()]};
    stranger.SendIp(sim::TcpSegment{
        .from = forged, .to = listener, .sequence = static_cast<u32>(n), .flags = sim::TcpSegment::SYN}
                        .Encode());
  }
}

// From an honest client on the same uplink; the answer must come within a client's usual patience.
std::string first_answer(Frame& frame, u16 port, const std::function<std::string(Client&)>& ask) {
  const sim::Time start = frame.engine().now();
  const auto connection = frame.host(60).Connect({sim::controller_address(Slot::TOP), port});
  frame.RunUntil([&] { return connection->established() || connection->was_reset(); }, PATIENCE);
  Client client(frame.engine(), connection);
  std::string answer = connection->established() ? ask(client) : "";
  if (frame.engine().now() - start > PATIENCE) answer = "too late: " + answer;
  connection->Close();
  return answer;
}

void expect_every_service_answers(Frame& frame, bool master) {
  const auto talvex = [](Client& client) { return client.Ask(".#01", PATIENCE); };
  EXPECT_EQ(first_answer(frame, TALVEX, talvex), ".A");
  if (master) {
    EXPECT_EQ(first_answer(frame, CORE_TALVEX, talvex), ".A");
  }
  EXPECT_NE(
      first_answer(frame, TELNET,
                   [](Client& client) { return client.ReadThrough("Hit Ctrl-D to end session.", PATIENCE); }),
      "");
  EXPECT_EQ(first_answer(frame, FTP,
                         [](Client& client) {
                           client.SetLineEnd("\r\n");
                           return client.ReadLine(PATIENCE).substr(0, 3);
                         }),
            "220");
}

void flood_and_visit(Frame& frame, const std::vector<u16>& listeners, bool master) {
  u16 next_port = 20000;
  for (sim::Time flooded = 0s; flooded < FLOOD; flooded += RENEWAL) {
    SCOPED_TRACE(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(flooded).count()) + " s");
    const sim::Time renewal = frame.engine().now() + RENEWAL;
    send_half_open_connections(frame, listeners, next_port);
    frame.RunFor(500ms);
    expect_every_service_answers(frame, master);
    frame.RunFor(renewal - frame.engine().now());
  }
}

TEST(HalfOpenConnections, LeaveEveryServiceOfASlaveAnswering) {
  Frame frame = Frame::Started(one_controller());
  flood_and_visit(frame, SLAVE_LISTENERS, false);
}

TEST(HalfOpenConnections, LeaveEveryServiceOfAMasterAnswering) {
  Studio studio;
  flood_and_visit(studio, MASTER_LISTENERS, true);
}

}  // namespace
}  // namespace zmx::test
