// A stranger from another address on the rear uplink reloads the core every two seconds, while an automation
// system takes on port 25 at its usual pace and connects again whenever its connection is closed. A reload
// may lose with the connection what the core had not read yet, and nothing else: what it read reaches the
// cards, and what the client believes of the cards is either a tally or what a refresh told it. The core
// reads a connection's lines in order, so the answer to a keep-alive sent after a take shows that the take
// was read.
#include <map>
#include <random>

#include "sim/peers/host.h"
#include "sim/peers/tcp_connection.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

constexpr u8 HONEST = 70;  // The stranger is `host()`, the machine behind the uplink.
constexpr int TAKES = 200;
constexpr int FIRST_SOURCE = 301;
constexpr sim::Time STEP = 10ms;
constexpr sim::Time RELOADING = 60s;
constexpr sim::Time BETWEEN_RELOADS = 2s;
constexpr sim::Time BETWEEN_ATTEMPTS = 200ms;
constexpr sim::Time STRANGER_STAYS = 500ms;
// The core reads a line within milliseconds of its arrival and starts a reload at most 100 ms after it was
// asked, so a take sent this long before the reload began was surely read.
constexpr sim::Time SURELY_READ = 1s;

// The stranger asks the core for a reload at every other visit, from the first on.
constexpr sim::Time BURST_AS_A_RELOAD_BEGINS = 6 * BETWEEN_RELOADS + 40ms;

const std::string REFRESH = ".IV1-" + std::to_string(TAKES);

// One to each destination, from its own source, so that none replaces another.
struct Take {
  int destination;
  int source;
  sim::Time due;
  std::optional<sim::Time> sent = {};
  int connection = -1;
  int keep_alive = -1;  // The number, on its connection, of the keep-alive sent after it.
  bool tallied = false;
};

struct Connection {
  sim::Host::Connection tcp;
  sim::Time opened;
  std::optional<sim::Time> closed = {};
  size_t sent = 0;
  bool asked_to_refresh = false;
  int answers = 0;
  int keep_alives = 0;
  int acknowledged = 0;  // The first keep-alives, answered in order.
};

// A take every 100 to 300 ms, and twice twenty at once: once between reloads, once just as one begins.
std::vector<Take> schedule() {
  std::minstd_rand random(21);
  std::uniform_int_distribution<int> pause_ms(100, 300);
  std::vector<Take> takes;
  sim::Time due = 1s;
  for (int n = 0; n < TAKES; ++n) {
    const bool in_burst = n > 60 && n < 80;
    if (!in_burst) due += std::chrono::milliseconds(pause_ms(random));
    const sim::Time when = n >= 140 && n < 160 ? BURST_AS_A_RELOAD_BEGINS : due;
    takes.push_back({.destination = n + 1, .source = FIRST_SOURCE + n, .due = when});
  }
  return takes;
}

std::pair<int, int> crosspoint_of(const std::string& line) {
  return {std::stoi(line.substr(3)), std::stoi(line.substr(line.find(',') + 1))};
}

class Automation {
 public:
  Automation(Studio& studio, sim::Time start) : studio_(studio), start_(start), takes_(schedule()) {}

  void Step() {
    if (connections_.empty() || Current().closed) {
      if (studio_.now() >= next_attempt_) Connect();
      return;
    }
    Connection& connection = Current();
    if (connection.tcp->ended()) return Closed(connection);
    if (!connection.tcp->established()) return;
    if (connection.sent == 0) Send(connection, REFRESH + "\r");
    Read(connection);
    for (Take& take : takes_) {
      if (take.sent || start_ + take.due > studio_.now()) continue;
      Send(connection, ".SV" + std::to_string(take.destination) + "," + std::to_string(take.source) + "\r");
      take.sent = studio_.now();
      take.connection = static_cast<int>(connections_.size()) - 1;
      Send(connection, ".#01\r");
      take.keep_alive = connection.keep_alives++;
    }
  }

  const std::vector<Take>& takes() const { return takes_; }
  const std::vector<Connection>& connections() const { return connections_; }
  const std::map<int, int>& believed() const { return believed_; }

  bool SurelyRead(const Take& take) const {
    return take.connection >= 0 && take.keep_alive < connections_[take.connection].acknowledged;
  }

 private:
  Connection& Current() { return connections_.back(); }

  void Connect() {
    connections_.push_back({.tcp = studio_.host(HONEST).Connect({sim::controller_address(Slot::TOP), 25}),
                            .opened = studio_.now()});
    next_attempt_ = studio_.now() + BETWEEN_ATTEMPTS;
  }

  void Closed(Connection& connection) {
    Read(connection);
    connection.closed = studio_.now();
    connection.tcp->Close();
  }

  void Send(Connection& connection, const std::string& text) {
    connection.tcp->Send(text);
    connection.sent += text.size();
  }

  void Read(Connection& connection) {
    const std::string& received = connection.tcp->received();
    const size_t end = received.rfind('\r');
    if (end == std::string::npos) return;
    const std::string text = connection.tcp->Take(end + 1);
    for (size_t begin = 0; begin < text.size();) {
      const size_t stop = text.find('\r', begin);
      Heard(connection, text.substr(begin, stop - begin));
      begin = stop + 1;
    }
  }

  void Heard(Connection& connection, const std::string& line) {
    if (line == ".P") connection.asked_to_refresh = true;
    if (line == ".A") ++connection.acknowledged;
    const bool tally = line.starts_with(".UV");
    if (!tally && !line.starts_with(".AV")) return;
    const auto [destination, source] = crosspoint_of(line);
    believed_[destination] = source;
    if (!tally) ++connection.answers;
    if (tally && destination >= 1 && destination <= TAKES && source == takes_[destination - 1].source)
      takes_[destination - 1].tallied = true;
  }

  Studio& studio_;
  sim::Time start_;
  std::vector<Take> takes_;
  std::vector<Connection> connections_;
  std::map<int, int> believed_;  // What the client was told each destination carries, last.
  sim::Time next_attempt_{};
};

// Every two seconds, on the core's port 4000 and on the controller's own Talvex port in turn.
class Stranger {
 public:
  static constexpr u16 CORE_PORT = 4000;
  static constexpr u16 CONTROLLER_PORT = 3737;

  explicit Stranger(Studio& studio) : studio_(studio) {}

  void Step() {
    if (studio_.now() >= next_) {
      const u16 port = visits_.size() % 2 == 0 ? CORE_PORT : CONTROLLER_PORT;
      visits_.push_back({studio_.host().Connect({sim::controller_address(Slot::TOP), port}), port});
      next_ = studio_.now() + BETWEEN_RELOADS;
    }
    for (Visit& visit : visits_) {
      if (!visit.asked && visit.tcp->established()) {
        visit.tcp->Send(".#12\r");
        visit.asked = studio_.now();
      }
      if (visit.asked && !visit.left && studio_.now() - *visit.asked >= STRANGER_STAYS) {
        visit.tcp->Close();
        visit.left = true;
      }
    }
  }

  // The last request to reload the core up to that time. The controller's own port reloads only the router's
  // configuration.
  std::optional<sim::Time> AskedBefore(sim::Time time) const {
    std::optional<sim::Time> last;
    for (const Visit& visit : visits_)
      if (visit.port == CORE_PORT && visit.asked && *visit.asked <= time) last = visit.asked;
    return last;
  }

 private:
  struct Visit {
    sim::Host::Connection tcp;
    u16 port;
    std::optional<sim::Time> asked = {};
    bool left = false;
  };
  Studio& studio_;
  std::vector<Visit> visits_;
  sim::Time next_{};
};

std::string at(sim::Time time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(time).count()) + " ms";
}

TEST(CoreReconfiguration, LosesNoTakeThatItReadWhileAStrangerReloadsItEveryTwoSeconds) {
  Studio studio;
  for (const Take& take : schedule()) ASSERT_NE(studio.InputAt(take.destination), take.source);
  const sim::Time start = studio.now();
  Automation client(studio, start);
  Stranger stranger(studio);
  studio.console().Clear();
  while (studio.now() - start < RELOADING) {
    stranger.Step();
    client.Step();
    studio.RunFor(STEP);
  }
  const sim::Time quiet = studio.now();
  while (studio.now() - quiet < 10s) {
    client.Step();
    studio.RunFor(STEP);
  }
  const size_t reloads = studio.console().Count("Start requested");
  EXPECT_GE(reloads, 10u) << "the stranger reloaded the core";

  // A take that the cards do not carry may only have been lost with its connection before the core read it.
  for (const Take& take : client.takes()) {
    ASSERT_TRUE(take.sent) << "take " << take.destination << " was never sent";
    const std::string what = ".SV" + std::to_string(take.destination) + "," + std::to_string(take.source) +
                             " sent at " + at(*take.sent - start);
    if (studio.InputAt(take.destination) == take.source) continue;
    EXPECT_FALSE(client.SurelyRead(take)) << what << " was read by the core and is not on the cards";
    EXPECT_FALSE(take.tallied) << what << " was tallied and is not on the cards";
    const Connection& connection = client.connections()[take.connection];
    ASSERT_TRUE(connection.closed) << what << " is not on the cards, and its connection stayed open";
    const std::optional<sim::Time> reload = stranger.AskedBefore(*connection.closed);
    EXPECT_TRUE(reload && *take.sent + SURELY_READ > *reload)
        << what << " is not on the cards; its connection was closed at " << at(*connection.closed - start)
        << ", and no reload was asked for within " << at(SURELY_READ) << " of the take";
  }

  // What it was told last, by a tally or by the refresh that it made when it connected again.
  for (const auto& [destination, source] : client.believed())
    EXPECT_EQ(source, studio.InputAt(destination)) << "the client believes output " << destination;
  EXPECT_EQ(client.believed().size(), TAKES);
  for (const Connection& connection : client.connections()) {
    const bool refreshed = connection.asked_to_refresh || connection.answers >= TAKES;
    const bool short_lived = connection.closed && *connection.closed - connection.opened < 2s;
    EXPECT_TRUE(!connection.tcp->established() || refreshed || short_lived)
        << "the connection opened at " << at(connection.opened - start)
        << " was neither asked to refresh nor "
        << "answered its refresh";
  }
}

}  // namespace
}  // namespace zmx::test
