// A stranger on the rear uplink sends SYNs from addresses that nobody answers for, over every listener, and
// renews them faster than the card gives them up. Each half-open connection holds a socket record, but the
// oldest gives way to a newcomer, so every service still answers at once. The card asks in vain for each
// forged address, and its answers wait for those hosts only in the buffers that it can spare.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "sim/peers/host.h"
#include "tests/system/forged_syn.h"
#include "tests/system/syscon/studio.h"
#include "tests/system/watcher.h"

namespace zmx::test {
namespace {

constexpr int HALF_OPEN = 200;
constexpr sim::Time RENEWAL = 10s;
constexpr sim::Time FLOOD = 120s;

// All at once, each from a port of its own.
void send_half_open_connections(Frame& frame, const std::vector<u16>& listeners, u16& next_port) {
  for (int n = 0; n < HALF_OPEN; ++n) send_forged_syn(frame, listeners, n, next_port++);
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

// A thousand a second, each from a port of its own, for as long as the flood above, while the watcher comes
// to every service every second. A partner, if there is one, goes on hearing the controller in control.
void flood_steadily_and_watch(Frame& frame, const std::vector<u16>& listeners, bool master) {
  constexpr int PER_BATCH = 100;
  constexpr sim::Time BATCH = 100ms;
  Watcher watcher(frame, master);
  watcher.Begin();
  u16 next_port = 20000;
  int sent = 0;
  std::optional<sim::Time> both_in_control;
  for (sim::Time flooded = 0s; flooded < FLOOD; flooded += BATCH) {
    for (int n = 0; n < PER_BATCH; ++n, ++sent) send_forged_syn(frame, listeners, sent, next_port++);
    frame.RunFor(BATCH);
    if (!both_in_control && frame.controllers().size() > 1 && frame.bottom().InControl())
      both_in_control = flooded;
  }
  frame.RunFor(PATIENCE);  // The last visits end.
  EXPECT_EQ(watcher.Misses(), "");
  EXPECT_EQ(both_in_control, std::nullopt) << "from " << seconds(*both_in_control) << " into the flood";
}

// Twelve honest clients at once to each listener in turn: every handshake completes, and none is reset.
void expect_bursts_to_connect(Frame& frame, const std::vector<u16>& listeners) {
  constexpr int AT_ONCE = 12;
  for (const u16 port : listeners) {
    SCOPED_TRACE(port);
    std::vector<sim::Host::Connection> clients;
    for (int n = 0; n < AT_ONCE; ++n)
      clients.push_back(
          frame.host(static_cast<u8>(60 + n)).Connect({sim::controller_address(Slot::TOP), port}));
    const auto all_done = [&] {
      return std::ranges::all_of(
          clients, [](const auto& client) { return client->established() || client->was_reset(); });
    };
    EXPECT_TRUE(frame.RunUntil(all_done, PATIENCE));
    EXPECT_EQ(std::ranges::count_if(clients, [](const auto& client) { return client->was_reset(); }), 0);
    for (const auto& client : clients) client->Close();
    frame.RunFor(PATIENCE);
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

TEST(HalfOpenConnections, ASteadyFloodLeavesEveryServiceOfASlaveAnsweringAndItsPartnerStandingBy) {
  Frame frame = Frame::Started();
  flood_steadily_and_watch(frame, SLAVE_LISTENERS, false);
}

TEST(HalfOpenConnections, ASteadyFloodLeavesEveryServiceOfAMasterAnswering) {
  Studio studio;
  flood_steadily_and_watch(studio, MASTER_LISTENERS, true);
}

TEST(HalfOpenConnections, NoneOfABurstOfHonestClientsIsResetByASlave) {
  Frame frame = Frame::Started(one_controller());
  expect_bursts_to_connect(frame, SLAVE_LISTENERS);
}

TEST(HalfOpenConnections, NoneOfABurstOfHonestClientsIsResetByAMaster) {
  Studio studio;
  expect_bursts_to_connect(studio, MASTER_LISTENERS);
}

}  // namespace
}  // namespace zmx::test
