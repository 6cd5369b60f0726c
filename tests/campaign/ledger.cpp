#include "tests/campaign/ledger.h"

#include <algorithm>
#include <limits>

namespace zmx::test::campaign {
namespace {

constexpr double GUARDED_SHARE = 0.7;
constexpr size_t CONTESTED_COUNT = 16;
constexpr double TAKES_ON_GUARDED = 0.15;
constexpr double TAKES_ON_CONTESTED = 0.5;
constexpr double LOCKS_ON_ANY = 0.5;

// A router answers a refused Tlink take at once; the panel hears it within the time of a short frame on the
// line and of the campaign's step.
constexpr Time REFUSAL_HEARD = 100ms;

constexpr int OUTPUT_MONITORS[] = {1729, 1731, 1733, 1735};
constexpr int MONITORED_OUTPUTS = 72;  // Four cards, so that the monitors meet on them.

bool contains(const std::vector<int>& list, int value) {
  return std::ranges::find(list, value) != list.end();
}

}  // namespace

void Ledger::Open(const Table& table) {
  before_ = table;
  entries_.clear();
  excused_.clear();
  excused_reads_.clear();
  excused_sent_.clear();
  refusals_heard_.clear();
  guarded_.clear();
  contested_.clear();
  for (int output = 1; output <= OUTPUTS; ++output) {
    if (table.at(LOCK, output) == LOCKED)
      (rig_.Chance(GUARDED_SHARE) ? guarded_ : contested_).push_back(output);
  }
  while (contested_.size() < CONTESTED_COUNT) {
    if (const int output = rig_.Between(1, OUTPUTS); !contains(guarded_, output))
      contested_.push_back(output);
  }
}

Request Ledger::RandomTake() {
  const int source = rig_.Between(1, INPUTS);
  if (!guarded_.empty() && rig_.Chance(TAKES_ON_GUARDED)) return {VIDEO, rig_.OneOf(guarded_), source};
  return {VIDEO, rig_.Chance(TAKES_ON_CONTESTED) ? rig_.OneOf(contested_) : rig_.Between(1, OUTPUTS), source};
}

// Also on a destination that only one port may ask for, where its last word must stand; there mostly an
// unlock, so that the locked outputs stay few. A guarded lock is never lifted.
Request Ledger::RandomLock() {
  if (const int output = rig_.Between(1, OUTPUTS); rig_.Chance(LOCKS_ON_ANY) && !contains(guarded_, output))
    return {LOCK, output, rig_.Chance(0.25) ? LOCKED : UNLOCKED};
  return {LOCK, rig_.OneOf(contested_), rig_.Chance(0.4) ? LOCKED : UNLOCKED};
}

// Mostly back to the automatic mode, which has most to do.
Request Ledger::RandomMode() {
  return {MODE, RandomTake().destination,
          rig_.Chance(0.6) ? AUTO_MAIN : rig_.Between(MANUAL_MAIN, AUTO_SHADOW)};
}

Request Ledger::RandomMonitorTake() {
  return {VIDEO, rig_.OneOf(OUTPUT_MONITORS), rig_.Between(1, MONITORED_OUTPUTS)};
}

void Ledger::Record(const std::string& port, const Request& request) {
  entries_.emplace(request.destination, Entry{rig_.now(), port, request, recorded_++, std::nullopt});
}

// One that was excused as lost unread is taken only when no other can be the one read.
std::optional<unsigned> Ledger::MarkRead(const std::string& port, const Request& request, Slot reader,
                                         Time when) {
  for (const bool excused_too : {false, true}) {
    for (auto [entry, end] = entries_.equal_range(request.destination); entry != end; ++entry) {
      Entry& sent = entry->second;
      if (sent.port != port || sent.request.level != request.level || sent.request.value != request.value)
        continue;
      if (!sent.read && (excused_too || !IsExcused(sent))) {
        sent.read = when;
        sent.reader = reader;
        return sent.number;
      }
      if (sent.read && sent.reader != reader && !sent.read_twice) {
        sent.read_twice = true;
        return sent.number;
      }
    }
  }
  return std::nullopt;
}

void Ledger::MarkRefused(int destination, unsigned number, Time when) {
  for (auto [entry, end] = entries_.equal_range(destination); entry != end; ++entry) {
    if (entry->second.number == number) entry->second.refused.push_back(when);
  }
}

// A router answers the take that it refuses before it reads the next frame, so each refusal that a port
// heard answers the latest refusal before it, no longer than the bound before, of a request of that port that
// no router took; the partner that stands by refuses it unheard, and a take of a locked destination is
// refused in silence. Only those sent while its routers may refuse them count.
std::set<unsigned> Ledger::RefusalsHeard() const {
  std::set<unsigned> answered;
  for (const auto& [port, heard] : refusals_heard_) {
    std::vector<std::pair<Time, unsigned>> refusals;
    for (const auto& [destination, entry] : entries_) {
      if (entry.port != port || !entry.read || Taken(entry) || !SentWhileExcused(entry)) continue;
      for (const Time when : entry.refused) refusals.emplace_back(when, entry.number);
    }
    std::ranges::sort(refusals);
    for (const Time when : heard) {
      auto refusal =
          std::ranges::upper_bound(refusals, std::pair(when, std::numeric_limits<unsigned>::max()));
      while (refusal != refusals.begin() && (refusal - 1)->first + REFUSAL_HEARD >= when) {
        --refusal;
        if (answered.insert(refusal->second).second) break;
      }
    }
  }
  return answered;
}

void Ledger::Excuse(const std::string& port, Time read_since, bool later_too) {
  const unsigned end = later_too ? std::numeric_limits<unsigned>::max() : recorded_;
  const auto same = [&](const Excusal& excusal) {
    return excusal.port == port && excusal.read_since == read_since;
  };
  if (const auto found = std::ranges::find_if(excused_, same); found != excused_.end()) {
    found->end = std::max(found->end, end);
  } else {
    excused_.push_back({port, end, read_since});
  }
}

void Ledger::ExcuseSent(const std::string& port, Time since, Time until) {
  if (!excused_sent_.empty() && excused_sent_.back().port == port && excused_sent_.back().since == since) {
    excused_sent_.back().until = std::max(excused_sent_.back().until, until);
  } else {
    excused_sent_.push_back({port, since, until});
  }
}

bool Ledger::SentWhileExcused(const Entry& entry) const {
  return std::ranges::any_of(excused_sent_, [&](const SentExcusal& excusal) {
    return excusal.port == entry.port && entry.when >= excusal.since && entry.when <= excusal.until;
  });
}

bool Ledger::IsExcused(const Entry& entry) const {
  if (entry.request.lost_to_noise && !entry.read) return true;
  if (!entry.read && SentWhileExcused(entry)) return true;
  return std::ranges::any_of(excused_,
                             [&](const Excusal& excusal) {
                               return excusal.port == entry.port && entry.number < excusal.end &&
                                      (!entry.read || *entry.read >= excusal.read_since);
                             }) ||
         std::ranges::any_of(excused_reads_, [&](const ReadExcusal& excusal) {
           return excusal.port == entry.port && entry.read && entry.reader == excusal.reader &&
                  *entry.read >= excusal.since && *entry.read < excusal.until;
         });
}

void Ledger::CheckGuard(std::string_view witness, Level level, int destination, int value) const {
  if (level == MODE || value == before_.at(level, destination) || !contains(guarded_, destination)) return;
  throw Violation("a locked destination moved: ", witness, " had ", LEVEL_NAMES[level], ' ', value,
                  " in place of ", before_.at(level, destination), History(destination));
}

const Ledger::Entry* Ledger::FirstUnread() const {
  for (const auto& [destination, entry] : entries_) {
    if (Knows(entry.port) && !entry.read && !IsExcused(entry)) return &entry;
  }
  return nullptr;
}

void Ledger::CheckOutcome(const Table& table) const {
  // A controller reads every line that reaches it: what was sent to a Talvex port and never read was lost.
  if (const Entry* entry = FirstUnread()) {
    const int destination = entry->request.destination;
    throw Violation(entry->port, " sent ", LEVEL_NAMES[entry->request.level], ' ', entry->request.value,
                    " for destination ", destination, " at ", time_text(entry->when),
                    ", and no controller read it", History(destination));
  }
  const std::set<unsigned> refusals_heard = RefusalsHeard();
  for (const Level level : {VIDEO, LOCK}) {
    for (int destination = 1; destination <= DESTINATIONS; ++destination)
      CheckOutcome(level, destination, table.at(level, destination), refusals_heard);
  }
}

void Ledger::CheckOutcome(Level level, int destination, int value,
                          const std::set<unsigned>& refusals_heard) const {
  CheckGuard("the route table", level, destination, value);

  // A monitor is stopped when another one takes the card that it shows.
  if (value == 0 && std::ranges::count(OUTPUT_MONITORS, destination) != 0) return;

  std::vector<Entry> asked = EntriesOf(level, destination);
  const auto explains = [&](const Entry& entry) {
    return entry.request.garbled || entry.request.value == value;
  };
  if (value != before_.at(level, destination) && std::ranges::none_of(asked, explains))
    throw Violation("nobody asked for ", LEVEL_NAMES[level], ' ', value, History(destination));

  std::erase_if(asked, [&](const Entry& entry) { return refusals_heard.contains(entry.number); });
  if (asked.empty() || IsExcused(asked.back()) || explains(asked.back())) return;
  const bool alone = std::ranges::count(asked, asked.back().port, &Entry::port) == std::ssize(asked);
  const bool ever_locked = before_.at(LOCK, destination) == LOCKED || !EntriesOf(LOCK, destination).empty();
  if (alone && (level == LOCK || !ever_locked))
    throw Violation("a request was lost: the ", LEVEL_NAMES[level], " is ", value, History(destination));
}

std::vector<Ledger::Entry> Ledger::EntriesOf(Level level, int destination) const {
  std::vector<Entry> found;
  for (auto [entry, end] = entries_.equal_range(destination); entry != end; ++entry) {
    if (entry->second.request.level == level) found.push_back(entry->second);
  }
  return found;
}

std::string Ledger::History(int destination) const {
  std::string history = text("\ndestination ", destination, " began the round with");
  for (const Level level : LEVELS)
    history += text(' ', LEVEL_NAMES[level], ' ', before_.at(level, destination));
  for (auto [entry, end] = entries_.equal_range(destination); entry != end; ++entry) {
    const auto& [when, port, request, number, read, reader, read_twice, refusals] = entry->second;
    const std::string refused = refusals.empty()       ? ""
                                : refusals.size() == 1 ? ", refused once"
                                                       : ", refused twice";
    const std::string reading = read ? text(" (read by ", sim::slot_name(reader), " at ", time_text(*read),
                                            read_twice ? ", and by its partner" : "", refused, ')')
                                     : std::string();
    history +=
        text('\n', time_text(when), "  ", port, " asks for ", LEVEL_NAMES[request.level], ' ', request.value,
             request.garbled ? " (garbled)" : "", reading, IsExcused(entry->second) ? " (excused)" : "");
  }
  return history;
}

}  // namespace zmx::test::campaign
