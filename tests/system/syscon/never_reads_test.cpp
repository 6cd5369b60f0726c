// A client of the core that stops reading holds nobody else's takes or tallies.
#include "sim/peers/host.h"
#include "sim/peers/tcp_connection.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

constexpr u16 CORE_PORTS[] = {25, 4000, 4001, 4002, 4003};
constexpr int BURST = 200;

// Each output from 1 gets its own source, so that no tally can be taken for another.
int source_of(int take, int round) { return (take * 7 + round) % 576 + 1; }

std::string tally(int output, int source) {
  char line[16];
  std::snprintf(line, sizeof line, ".UV%03d,%03d", output, source);
  return line;
}

TEST(CoreStranger, ThatNeverReadsHoldsNoTakeOrTallyOfAnotherPort) {
  Studio studio;
  sim::Host& stranger_host = studio.host(99);
  for (const u16 stalled_port : CORE_PORTS) {
    SCOPED_TRACE(stalled_port);
    const int round = stalled_port % 100;
    Client stranger = studio.Connect(studio.top(), stalled_port, stranger_host);
    stranger.connection().StallReading(true);
    for (int n = 0; n < 12; ++n) stranger.SendLine(".IVA1-1732");

    const u16 honest_port = stalled_port == 25 ? 4000 : 25;
    std::vector<Client> listeners;
    for (const u16 port : CORE_PORTS) {
      if (port != stalled_port && port != honest_port) listeners.push_back(studio.Open(port));
    }

    // About 100 KB of tallies for it, made by another port, of more destinations than its queue can hold.
    Client& maker = listeners.back();
    for (int n = 1; n <= 4; ++n)
      maker.SendLine(".MV1-576," + std::to_string(n) + "\r.MA1-1732," + std::to_string(n));
    studio.RunFor(500ms);
    for (Client& listener : listeners) listener.ReadAll();

    Client honest = studio.Open(honest_port);
    for (int take = 1; take <= BURST; ++take)
      honest.SendLine(".SV" + std::to_string(take) + "," + std::to_string(source_of(take, round)));
    studio.RunFor(10s);

    for (int take = 1; take <= BURST; ++take) ASSERT_EQ(studio.InputAt(take), source_of(take, round)) << take;
    for (Client& listener : listeners) {
      const std::string heard = listener.ReadAll();
      for (int take = 1; take <= BURST; ++take)
        ASSERT_NE(heard.find(tally(take, source_of(take, round))), std::string::npos)
            << take << " on " << listener.connection().remote().port;
    }
    const std::string answered = honest.ReadAll();
    for (int take = 1; take <= BURST; ++take)
      ASSERT_NE(answered.find(tally(take, source_of(take, round))), std::string::npos) << take << " answered";
    Client& asker = listeners.front();
    asker.SendLine(".IV1-" + std::to_string(BURST));
    const Lines answers = asker.ReadLines();
    ASSERT_EQ(answers.size(), static_cast<size_t>(BURST));
    for (int take = 1; take <= BURST; ++take) {
      char answer[16];
      std::snprintf(answer, sizeof answer, ".AV%03d,%03d", take, *studio.InputAt(take));
      ASSERT_EQ(answers[take - 1], answer);
    }
    EXPECT_TRUE(stranger.connection().was_reset());
    Client newcomer = studio.Connect(studio.top(), stalled_port, studio.host(98));
    EXPECT_EQ(newcomer.Ask(".#01"), ".A");
    // Each port is free again for the next round's stranger.
    newcomer.connection().Close();
    honest.connection().Close();
    for (Client& listener : listeners) listener.connection().Close();
    studio.RunFor(1s);
  }
}

}  // namespace
}  // namespace zmx::test
