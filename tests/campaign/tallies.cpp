#include "tests/campaign/tallies.h"

#include <algorithm>

namespace zmx::test::campaign {
namespace {

// What the standby reads reaches the controller in control by the late path, within a second, and takes
// effect there at once; the standby has tallied it already. Around a change of control as long again.
constexpr sim::u64 STANDBY_LEAD = 25;

// The writer tallies a batch as soon as it has handed it to the F-Link, and the cards make it at the next
// switching point: the tally may reach its client before the batch reaches the cards, but not by more.
constexpr sim::u64 CARDS_BEHIND = 1;

// A core that stops its protocols to start again stops reading its router's tallies, and passes on what its
// router tallied meanwhile, in order, once it has started them again: within the bound of a restart.
constexpr Time CORE_RESTART = 3s;

// How many of an output's crosspoints a failure shows, and from how many switching points before the tally.
constexpr size_t CARRIED_SHOWN = 12;
// And how many of the values that a router's table held.
constexpr size_t HELD_SHOWN = 8;

constexpr size_t index_of(Slot slot) { return static_cast<size_t>(slot); }

}  // namespace

TallyCheck::TallyCheck(Rig& rig, const Ledger& ledger, Reads& reads, Crew& crew)
    : rig_(rig), ledger_(ledger), reads_(reads), carried_(OUTPUTS) {
  for (TcpOperator& user : crew.tcp)
    clients_.push_back({&user, user.slot(), {}, std::vector<size_t>(OUTPUTS), {}});
  for (SerialOperator& user : crew.serial)
    clients_.push_back({&user, user.slot(), {}, std::vector<size_t>(OUTPUTS), {}});
  for (Client& client : clients_) {
    client.user->OnTally([this, &client](Level level, int destination, int value, Time sent_after) {
      Hear(client, level, destination, value, sent_after);
    });
  }
  reads.OnCarried([this](int output, int input) {
    carried_[static_cast<size_t>(output - 1)].push_back({reads_.points(), input});
  });
  for (Tables& tables : tables_) {
    for (auto& level : tables) level.resize(DESTINATIONS);
  }
  reads.OnTableChange([this](Slot slot, Time when, Level level, int destination, int value) {
    if (begun_ && destination >= 1 && destination <= DESTINATIONS)
      tables_[index_of(slot)][level][static_cast<size_t>(destination - 1)].push_back({when, value});
  });
}

TallyCheck::~TallyCheck() {
  for (Client& client : clients_) client.user->OnTally({});
  reads_.OnCarried({});
  reads_.OnTableChange({});
}

// Only the outputs' tallies name what the cards carry; the rest name what the router's table held.
void TallyCheck::Hear(Client& client, Level level, int destination, int value, Time sent_after) {
  if (!begun_) return;
  const bool standby = !writer_ || (client.slot && client.slot != writer_);
  // A line that both share hears the core of the controller in control.
  if (const std::optional<Slot> core = client.slot ? client.slot : writer_) {
    const std::optional<Time> stopping = reads_.stopping(*core);
    if (stopping && *stopping <= sent_after && sent_after - *stopping <= CORE_RESTART) sent_after = *stopping;
  }
  const Heard tally{level,           destination, value,    rig_.now(), sent_after, PointAt(sent_after),
                    reads_.points(), standby,     !writer_, writer_};
  if (level == LOCK) return CheckTable(client, tally);
  if (level != VIDEO || destination > OUTPUTS) return client.of_table.push_back(tally);
  client.waiting.push_back(tally);
}

// A lock names what the routers' tables held while it may have been sent, as the reads know them; a monitor's
// source and a redundancy mode, what its own router's table held.
void TallyCheck::CheckTable(const Client& client, const Heard& tally) const {
  const auto& [level, destination, value, when, sent_after, sent, point, standby, unwritten, writer] = tally;
  if (level == LOCK) {
    if ((value == LOCKED || value == UNLOCKED) &&
        reads_.LockMayBe(destination, value, first_.at(LOCK, destination), sent, point))
      return;
    throw Violation(client.user->name(), " heard a tally of lock ", value, " for destination ", destination,
                    " at ", time_text(when), " (switching point ", point, ", sent after ", sent,
                    "), which was not in force meanwhile", ledger_.History(destination));
  }
  if (TableHeld(client, tally)) return;
  throw Violation(client.user->name(), " heard a tally of ", LEVEL_NAMES[level], ' ', value,
                  " for destination ", destination, " at ", time_text(when), " (sent after ",
                  time_text(tally.sent_after), "), which its router's table did not hold meanwhile",
                  TableHistory(client, tally), ledger_.History(destination));
}

void TallyCheck::Poll() {
  FollowControl();
  const sim::u64 now = reads_.points();
  if (point_times_.empty() || point_times_.back().first != now) point_times_.emplace_back(now, rig_.now());
  for (Client& client : clients_) {
    for (const Heard& tally : std::exchange(client.of_table, {})) CheckTable(client, tally);
    while (!client.waiting.empty()) {
      const Heard& tally = client.waiting.front();
      if (now < tally.point + STANDBY_LEAD || Left(tally)) break;
      CheckCarried(client, tally, tally.point + (tally.standby ? STANDBY_LEAD : CARDS_BEHIND));
      client.waiting.pop_front();
    }
  }
}

// The first crosspoint of its output, from that which the client's last tally of it named on, that the cards
// were given by the bound, with the source that it names.
void TallyCheck::CheckCarried(Client& client, const Heard& tally, sim::u64 bound) {
  const std::vector<Carried>& carried = carried_[static_cast<size_t>(tally.destination - 1)];
  size_t& named = client.named[static_cast<size_t>(tally.destination - 1)];
  // What the cards were given last before it was sent, or what its last tally of that output named. What the
  // controller in control takes reaches the standby by the same link, so the standby's table may trail the
  // cards by as much as it may lead them.
  const sim::u64 sent = tally.sent - (tally.standby ? std::min(tally.sent, STANDBY_LEAD) : 0);
  const auto before_sent =
      std::ranges::partition_point(carried, [&](const Carried& given) { return given.point < sent; });
  const auto from = std::max(carried.begin() + static_cast<std::ptrdiff_t>(named),
                             before_sent == carried.begin() ? before_sent : before_sent - 1);
  const auto given = std::find_if(from, carried.end(), [&](const Carried& crosspoint) {
    return crosspoint.point <= bound && crosspoint.input == tally.value;
  });
  // What the next controller loads may come long after the tallies that followed this one.
  if (given != carried.end()) {
    if (bound != OPEN) named = static_cast<size_t>(given - carried.begin());
    return;
  }
  if ((bound == OPEN || tally.standby) && TableHeld(client, tally)) return;
  // Those around the tally, and that which the last one named.
  const auto near = [&](const Carried& crosspoint) {
    return crosspoint.point + CARRIED_SHOWN >= tally.point;
  };
  const size_t first =
      std::min<size_t>(named, static_cast<size_t>(std::ranges::find_if(carried, near) - carried.begin()));
  std::string shown;
  for (size_t i = first; i < std::min(carried.size(), first + CARRIED_SHOWN); ++i) {
    shown += text(i == named ? " [" : " ", carried[i].input, " at point ", carried[i].point,
                  i == named ? "]" : "");
  }
  throw Violation(client.user->name(), " heard a tally of source ", tally.value, " for output ",
                  tally.destination, " at ", time_text(tally.when), " (switching point ", tally.point,
                  ", sent after ", tally.sent, "), which the cards were not given ",
                  bound == OPEN ? "in the rest of the round" : text("by switching point ", bound),
                  " since it was sent or what its last tally of that output named",
                  tally.standby || bound == OPEN ? ", nor did its router's table hold it meanwhile" : "",
                  "; the cards were given", shown,
                  tally.standby || bound == OPEN ? TableHistory(client, tally) : "",
                  ledger_.History(tally.destination));
}

// A port of a controller, or its own serial line, hears that controller's router; a line that both share,
// the controller that drives it, which may have changed hands while the tally was on its way.
std::vector<Slot> TallyCheck::RoutersOf(const Client& client, const Heard& tally) const {
  if (client.slot) return {*client.slot};
  if (tally.writer && !Left(tally)) return {*tally.writer};
  return {std::begin(SLOTS), std::end(SLOTS)};
}

// Whether a router that the client hears held that value at some moment between when the tally may have been
// sent and when it was heard. A core tallies what its router told it, and so could name what the router's
// table had left a moment before; no core has been seen to.
bool TallyCheck::TableHeld(const Client& client, const Heard& tally) const {
  for (const Slot slot : RoutersOf(client, tally)) {
    const std::vector<Held>& held =
        tables_[index_of(slot)][tally.level][static_cast<size_t>(tally.destination - 1)];
    for (size_t i = 0; i < held.size() && held[i].from <= tally.when; ++i) {
      if (held[i].value == tally.value && (i + 1 == held.size() || held[i + 1].from >= tally.sent_after))
        return true;
    }
  }
  return false;
}

// The values around the tally's span, of each router that it may have heard.
std::string TallyCheck::TableHistory(const Client& client, const Heard& tally) const {
  std::string shown;
  for (const Slot slot : RoutersOf(client, tally)) {
    const std::vector<Held>& held =
        tables_[index_of(slot)][tally.level][static_cast<size_t>(tally.destination - 1)];
    const auto after = std::ranges::find_if(held, [&](const Held& one) { return one.from > tally.when; });
    const auto first = after - std::min<std::ptrdiff_t>(after - held.begin(), HELD_SHOWN);
    const auto last = after + std::min<std::ptrdiff_t>(held.end() - after, 2);
    shown += text("; the ", sim::slot_name(slot), " router's table held");
    for (auto one = first; one != last; ++one) shown += text(' ', one->value, " from ", time_text(one->from));
  }
  return shown;
}

// A controller's control line and its own idea of control may differ by a moment, so what may have been
// sent within a standby's lead of a change of control, on either side, waits for the round's end.
bool TallyCheck::Left(const Heard& tally) const {
  return tally.unwritten || std::ranges::any_of(control_changes_, [&](sim::u64 change) {
           return change + STANDBY_LEAD >= tally.sent && change <= tally.point + STANDBY_LEAD;
         });
}

// The latest switching point seen by then; the campaign sees each a moment after it comes.
sim::u64 TallyCheck::PointAt(Time when) const {
  const auto later = std::ranges::upper_bound(point_times_, when, {}, &std::pair<sim::u64, Time>::second);
  return later == point_times_.begin() ? round_began_ : std::prev(later)->first;
}

// A term of control ends when its controller loses control, and the next begins when one gains it.
void TallyCheck::FollowControl() {
  if (reads_.writer() == writer_) return;
  writer_ = reads_.writer();
  control_changes_.push_back(reads_.points());
}

void TallyCheck::Begin(const Table& table) {
  FollowControl();
  for (Client& client : clients_) {
    for (const Heard& tally : std::exchange(client.waiting, {})) {
      const sim::u64 lead = tally.standby ? STANDBY_LEAD : CARDS_BEHIND;
      CheckCarried(client, tally, Left(tally) ? OPEN : tally.point + lead);
    }
    for (const Heard& tally : std::exchange(client.of_table, {})) CheckTable(client, tally);
    client.named.assign(OUTPUTS, 0);
  }
  first_ = table;
  for (Tables& tables : tables_) {
    for (const Level level : {VIDEO, MODE}) {
      for (int destination = 1; destination <= DESTINATIONS; ++destination) {
        tables[level][static_cast<size_t>(destination - 1)] = {{rig_.now(), table.at(level, destination)}};
      }
    }
  }
  reads_.ForgetLocks();
  round_began_ = reads_.points();
  for (int output = 1; output <= OUTPUTS; ++output)
    carried_[static_cast<size_t>(output - 1)] = {{round_began_, table.at(VIDEO, output)}};
  control_changes_.clear();
  point_times_.clear();
  begun_ = true;
}

}  // namespace zmx::test::campaign
