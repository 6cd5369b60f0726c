// A client of a core port that falls behind holds up nobody: while a stranger's port has thousands of tallies
// it cannot deliver, an honest client's burst of takes on another port reaches the cards at once and is
// tallied on every other port; once the stranger catches up, the last tally it heard of each output is what
// the cards carry.
#include <map>

#include "sim/peers/tcp_connection.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

const std::vector<u16> CORE_PORTS = {25, 4000, 4001, 4002, 4003};
constexpr int BURST = 200;
constexpr int OUTPUTS = 576;

// A way to fall behind, from which it catches up again. Each asks for far more than its window takes.
struct Lag {
  const char* name;
  bool deaf = false;      // Then none of the card's segments reaches it: it acknowledges nothing.
  bool stalled = false;   // It reads nothing, so its window closes...
  bool trickles = false;  // ...but for a byte a second.
};

void PrintTo(const Lag& lag, std::ostream* out) { *out << lag.name; }

const Lag LAGS[] = {
    {.name = "AcknowledgesNothing", .deaf = true},
    {.name = "NeverReads", .stalled = true},
    {.name = "ReadsAByteASecond", .stalled = true, .trickles = true},
};

int source_of(int output) { return (output * 7 + 3) % OUTPUTS + 1; }

void expect_tallies_match_cards(Frame& frame, const std::string& received, const std::string& who) {
  const std::map<int, int> tallies = last_tallies(received);
  for (int output = 1; output <= BURST; ++output)
    ASSERT_TRUE(tallies.contains(output)) << who << " heard nothing of output " << output;
  for (const auto& [output, source] : tallies) {
    if (output > OUTPUTS) continue;
    ASSERT_EQ(source, frame.InputAt(output)) << who << ", output " << output;
  }
}

void lag_on(Studio& studio, u16 stranger_port, const Lag& lag) {
  SCOPED_TRACE("a client of port " + std::to_string(stranger_port));
  sim::Host& stranger_host = studio.host(99);
  Client stranger = studio.Connect(studio.top(), stranger_port, stranger_host);
  sim::TcpConnection& lagging = stranger.connection();
  sim::Timer trickle(studio.engine(), [&] {
    lagging.ReadSome(1);
    trickle.After(1s);
  });
  lagging.StallReading(lag.stalled);
  if (lag.trickles) trickle.After(1s);
  for (int n = 0; n < 4; ++n) stranger.SendLine(".IVA1-1732");
  studio.RunFor(100ms);
  stranger_host.Mute(lag.deaf);

  // Far more tallies than the stranger's queue has room for, all on other ports than the honest client's.
  std::vector<u16> others;
  for (const u16 port : CORE_PORTS)
    if (port != stranger_port) others.push_back(port);
  const u16 honest_port = others.front();
  Client maker = studio.Connect(studio.top(), others.back(), studio.host(70));
  for (int source = 300; source <= 303; ++source) {
    maker.SendLine(".MV1-576," + std::to_string(source));
    studio.RunFor(2500ms);
  }
  maker.SendLine(".MV1-1732,310");
  studio.RunFor(2s);

  std::vector<Client> listeners;
  for (size_t n = 1; n + 1 < others.size(); ++n)
    listeners.push_back(studio.Connect(studio.top(), others[n], studio.host(71)));
  maker.ReadAll();
  Client honest = studio.Connect(studio.top(), honest_port, studio.host(72));
  for (int output = 1; output <= BURST; ++output)
    honest.SendLine(".SV" + std::to_string(output) + "," + std::to_string(source_of(output)));
  studio.RunFor(2s);

  for (int output = 1; output <= BURST; ++output)
    ASSERT_EQ(studio.InputAt(output), source_of(output)) << "output " << output;
  listeners.push_back(std::move(maker));
  listeners.push_back(std::move(honest));
  for (Client& listener : listeners) {
    const std::string heard = listener.connection().Take();
    const std::map<int, int> tallies = last_tallies(heard);
    for (int output = 1; output <= BURST; ++output)
      ASSERT_EQ(tallies.contains(output) ? tallies.at(output) : 0, source_of(output))
          << "output " << output << " on port " << listener.connection().remote().port;
  }

  stranger_host.Mute(false);
  lagging.StallReading(false);
  trickle.Cancel();
  for (size_t heard = std::string::npos, rounds = 0; heard != lagging.received().size() && rounds < 15;
       ++rounds) {
    heard = lagging.received().size();
    studio.RunFor(30s);  // TCP's retransmissions may be that far apart by now.
  }
  ASSERT_FALSE(lagging.was_reset()) << "the core let go of a peer that only lagged";
  expect_tallies_match_cards(studio, lagging.received(), "the stranger");

  lagging.Close();
  for (Client& listener : listeners) listener.connection().Close();
  studio.RunFor(2s);
}

class LaggingPeer : public testing::TestWithParam<Lag> {};

TEST_P(LaggingPeer, OnEachCorePortHoldsUpNoTakeOrTallyOfAnother) {
  Studio studio;
  for (const u16 port : CORE_PORTS) lag_on(studio, port, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ways, LaggingPeer, testing::ValuesIn(LAGS),
                         [](const testing::TestParamInfo<Lag>& way) { return way.param.name; });

}  // namespace
}  // namespace zmx::test
