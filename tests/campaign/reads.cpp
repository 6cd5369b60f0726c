#include "tests/campaign/reads.h"

#include <algorithm>
#include <cstdio>
#include <ranges>
#include <utility>

#include "sim/board/mpc8270.h"
#include "sim/frame/card_cage.h"

namespace zmx::test::campaign {
namespace {

constexpr std::string_view CORE_READS = "core reads ";
constexpr std::string_view CORE_PASSES = "core passes ";
constexpr std::string_view CORE_REFUSES = "core refuses ";
constexpr std::string_view ROUTER_READS = "router reads ";
constexpr std::string_view ROUTER_REFUSES = "router refuses ";
constexpr std::string_view CORE_STOPS = "core has stopped its protocols";
constexpr const char* ROUTER_FILES = "router files frame %u of reference %u";
constexpr const char* ROUTER_RELEASES = "router releases frame %u of reference %u";
constexpr const char* WRITER_BEGINS = "writer begins a run of reference %u%n";

// Where a router reads what its core hands on.
constexpr std::string_view CORE_PIPE = "FC-P";

// The studio frame's outputs all follow its first timing plane, and so the 50 Hz reference.
constexpr unsigned OUTPUT_REFERENCE = 0;

// A router files what it takes at its next frame interrupt, under that frame's count, and releases it at the
// next switching point: it goes to the cards after that one.
constexpr sim::u64 FILED_TO_RELEASE = 1;
// A take that reaches the partner after its switching point takes effect there at once. What the standby
// files reaches the controller in control within this many switching points.
constexpr sim::u64 LATE_POINTS = 25;
// A controller stops writing the cards before it gives up the control line, by as long as its switch chips
// take to change over.
constexpr sim::u64 RELEASE_POINTS = 25;
// From a core's read of a take or lock to its router's.
constexpr Time CORE_TO_ROUTER = 2s;
// A router's Tlink level that carries video, as it notes the levels of a crosspoint.
constexpr unsigned TLINK_VIDEO_LEVEL = 0x0001;

// The routers' names of their Ethernet ports.
constexpr std::pair<std::string_view, u16> ROUTER_PORTS[] = {{"E1", 3737}, {"E2", 3738}};

// The forms that the users send, and those in which a core hands them on. As the controllers do, a take
// ignores what follows its source's digits, but a list or a lock must be whole. A line spoilt on a serial
// line may still be one of them. A router notes a Tlink crosspoint as the line numbers it, from 0.
std::vector<Request> requests_of(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);  // As a router notes it.
  const std::string text(line);
  int first = 0;
  int last = 0;
  int value = 0;
  unsigned levels = 0;
  int length = 0;
  const auto whole = [&] { return length == std::ssize(text); };
  std::vector<Request> requests;
  if (std::sscanf(text.c_str(), "crosspoint %d,%d on levels 0x%x%n", &first, &value, &levels, &length) == 3 &&
      whole()) {
    if ((levels & TLINK_VIDEO_LEVEL) != 0) requests.push_back({VIDEO, first + 1, value + 1});
  } else if (std::sscanf(text.c_str(), ".SV%d,%d", &first, &value) == 2) {
    requests.push_back({VIDEO, first, value});
  } else if (std::sscanf(text.c_str(), ".SA%d,%d", &first, &value) == 2) {
    requests.push_back({MODE, first, value});
  } else if (std::sscanf(text.c_str(), ".MV%d-%d,%d%n", &first, &last, &value, &length) == 3 && whole()) {
    for (int destination = first; destination <= last; ++destination)
      requests.push_back({VIDEO, destination, value});
  } else if (std::sscanf(text.c_str(), ".B%*1[LU]%d%n", &first, &length) == 1 && whole()) {
    requests.push_back({LOCK, first, text[2] == 'L' ? LOCKED : UNLOCKED});
  }
  return requests;
}

}  // namespace

Reads::Reads(Rig& rig, Ledger& ledger) : rig_(rig), ledger_(ledger) {
  rig.Add(*this);
  // Heard in the middle of the firmware's step, so only kept until the step ends.
  for (const Slot slot : SLOTS) {
    rig.controller(slot).chip().core().OnNote([this, slot](std::string_view note) {
      heard_.emplace_back(Note{slot, rig_.now(), std::string(note)});
    });
  }
  rig.cards().OnCrosspoint([this](int line, int input) { heard_.emplace_back(Crosspoint{line, input}); });
  rig.cards().OnAnnouncement([this](unsigned reference, unsigned /*count*/) {
    if (reference == OUTPUT_REFERENCE) heard_.emplace_back(Announcement{});
  });
  rig.references().Watch([this](unsigned reference, sim::References::Tick tick) {
    if (reference == OUTPUT_REFERENCE) heard_.emplace_back(Tick{tick});
  });
}

Reads::~Reads() {
  for (const Slot slot : SLOTS) rig_.controller(slot).chip().core().OnNote({});
  rig_.cards().OnCrosspoint({});
  rig_.references().Watch({});
  rig_.cards().OnAnnouncement({});
}

void Reads::Poll() {
  FollowControl();
  for (const auto& heard : std::exchange(heard_, {})) {
    if (const Note* note = std::get_if<Note>(&heard)) {
      Hear(note->slot, note->when, note->text);
    } else if (const Crosspoint* crosspoint = std::get_if<Crosspoint>(&heard)) {
      if (crosspoint->output > OUTPUTS) continue;  // A monitor's.
      // It takes each batch of changes as it sends it, so it sends what was released meanwhile too.
      run_.last = points_;
      Switch(crosspoint->output, crosspoint->input);
      if (carried_) carried_(crosspoint->output, crosspoint->input);
    } else if (std::holds_alternative<Announcement>(heard)) {
      if (next_run_) {
        run_ = *std::exchange(next_run_, std::nullopt);
      } else {
        announced_early_ = true;
      }
    } else if (std::get<Tick>(heard).tick == sim::References::Tick::FRAME) {
      ++frames_;
    } else {
      ++points_;
    }
  }
  // What a controller read and had not handed on when it lost power is lost with it: what it had not yet
  // filed, and what its partner may not yet have heard of. What it filed before that, its partner has.
  for (const Slot slot : SLOTS) {
    bool& powered = powered_[static_cast<size_t>(slot)];
    const bool was_powered = std::exchange(powered, rig_.controller(slot).powered());
    if (powered) continue;
    Restart(slot);
    if (!was_powered) continue;
    for (auto& [output, read] : router_reads_) {
      if (read.reader == slot && (read.due.first == UNFILED.first || read.due.first + LATE_POINTS > points_))
        read.done = true;
    }
    unfiled_[static_cast<size_t>(slot)].clear();
    unfiled_locks_[static_cast<size_t>(slot)].clear();
    // A lock that it read and that its partner may not have heard of may be lost with it.
    for (auto& [destination, locks] : lock_reads_) {
      for (LockRead& lock : locks) lock.lost = lock.lost || (lock.reader == slot && lock.in_force > points_);
    }
  }
  for (const Slot slot : SLOTS) {
    for (const CoreRead& read : pending_[static_cast<size_t>(slot)]) {
      if (rig_.now() - read.when <= CORE_TO_ROUTER) continue;
      throw Violation("the ", sim::slot_name(slot), " core read ", LEVEL_NAMES[read.request.level], ' ',
                      read.request.value, " for destination ", read.request.destination, " from ", read.port,
                      " at ", time_text(read.when), ", and its router had not read it ",
                      time_text(CORE_TO_ROUTER), " later", ledger_.History(read.request.destination));
    }
  }
}

// A run of the writer's sends the video of all that its router released before it began, and of what it
// releases meanwhile. What was released when the last run began, that run took, so this one carries what was
// released after that. The cards hear it begin with its count, after all that the last run sent. A writer
// tells them no count that it told them last: its run goes on with its last one if that began in the same
// frame, and otherwise that was a second or more ago.
void Reads::BeginRun(Slot slot, bool announced) {
  const Window run{taken_ + 1, points_};
  taken_ = released_[static_cast<size_t>(slot)];
  const sim::u64 since = std::exchange(began_in_[static_cast<size_t>(slot)], frames_);
  if (announced) {
    if (std::exchange(announced_early_, false)) {
      run_ = run;
    } else {
      next_run_ = run;
    }
  } else if (frames_ - since >= sim::References::FramesACount(OUTPUT_REFERENCE) / 2) {
    run_ = run;
  }
}

// A term of control ends when its controller loses control, and the next begins when one gains it.
void Reads::FollowControl() {
  std::optional<Slot> writer;
  for (const Slot slot : SLOTS) {
    if (rig_.controller(slot).InControl()) writer = slot;
  }
  if (writer == writer_) return;
  writer_ = writer;
  ++control_;
  terms_.push_back({points_, writer});
}

void Reads::Hear(Slot slot, Time when, std::string_view note) {
  if (note == CORE_STOPS) return Restart(slot);
  unsigned count = 0;
  unsigned reference = 0;
  if (note.starts_with("router files ") &&
      std::sscanf(std::string(note).c_str(), ROUTER_FILES, &count, &reference) == 2) {
    if (reference == OUTPUT_REFERENCE) File(slot, count);
    return;
  }
  if (note.starts_with("router releases ") &&
      std::sscanf(std::string(note).c_str(), ROUTER_RELEASES, &count, &reference) == 2) {
    if (reference == OUTPUT_REFERENCE) released_[static_cast<size_t>(slot)] = FrameOf(count);
    return;
  }
  int length = 0;
  if (note.starts_with("writer begins ") &&
      std::sscanf(std::string(note).c_str(), WRITER_BEGINS, &reference, &length) == 1) {
    if (reference == OUTPUT_REFERENCE) BeginRun(slot, std::cmp_equal(length, note.size()));
    return;
  }
  const size_t colon = note.find(": ");
  if (colon == std::string_view::npos) return;
  const std::string_view line = note.substr(colon + 2);
  const auto port_after = [&](std::string_view start) {
    return UserOf(slot, note.substr(start.size(), colon - start.size()));
  };
  std::deque<CoreRead>& pending = pending_[static_cast<size_t>(slot)];
  if (note.starts_with(CORE_READS)) {
    if (const std::optional<std::string> user = port_after(CORE_READS)) {
      for (const Request& request : requests_of(line))
        pending.push_back({when, *user, request, ledger_.MarkRead(*user, request, slot, when), std::nullopt});
    }
  } else if (note.starts_with(CORE_PASSES) || note.starts_with(CORE_REFUSES)) {
    const bool refused = note.starts_with(CORE_REFUSES);
    const std::optional<std::string> user = port_after(refused ? CORE_REFUSES : CORE_PASSES);
    for (const Request& request : user ? requests_of(line) : std::vector<Request>{}) {
      const auto read = std::ranges::find_if(pending, [&](const CoreRead& pending_read) {
        return !pending_read.passed && pending_read.port == *user &&
               pending_read.request.level == request.level &&
               pending_read.request.destination == request.destination &&
               pending_read.request.value == request.value;
      });
      if (read == pending.end()) continue;
      if (refused) {
        pending.erase(read);
      } else {
        read->passed = ++passed_;
      }
    }
  } else if (note.starts_with(ROUTER_READS)) {
    const std::string_view port = note.substr(ROUTER_READS.size(), colon - ROUTER_READS.size());
    const std::optional<std::string> user = UserOf(slot, port);
    std::vector<std::optional<unsigned>> numbers;
    for (const Request& request : requests_of(line)) {
      if (port == CORE_PIPE) {
        numbers.push_back(HandOn(slot, request));
      } else {
        numbers.push_back(user ? ledger_.MarkRead(*user, request, slot, when) : std::nullopt);
      }
    }
    HearRouter(slot, when, port, line, false, numbers);
  } else if (note.starts_with(ROUTER_REFUSES)) {
    HearRouter(slot, when, note.substr(ROUTER_REFUSES.size(), colon - ROUTER_REFUSES.size()), line, true);
  }
}

// The takes of outputs, whose crosspoints the cards are told of; a monitor's take sets other crosspoints. A
// refused list may still have given the cards some of its takes: it is refused when any of them is, and the
// others go on. What it reads comes with the ledger's number of each request, where that is known.
void Reads::HearRouter(Slot slot, Time when, std::string_view port, std::string_view line, bool refused,
                       std::span<const std::optional<unsigned>> numbers) {
  const std::string user = UserOf(slot, port).value_or(text(sim::slot_name(slot), ':', port));
  const std::vector<Request> requests = requests_of(line);
  for (size_t i = 0; i < requests.size(); ++i) {
    const Request& request = requests[i];
    if (request.level == LOCK && request.destination >= 1 && request.destination <= DESTINATIONS) {
      HearLock(slot, when, user, request, refused);
      continue;
    }
    if (request.level != VIDEO || request.destination < 1 || request.destination > OUTPUTS) continue;
    if (!refused) {
      const std::optional<sim::u64> maybe_filed = MaybeFiled(slot);
      const sim::u64 late = writer_ != slot ? LATE_POINTS : 0;
      unfiled_[static_cast<size_t>(slot)].push_back(router_reads_.emplace(
          request.destination, RouterRead{.when = when,
                                          .reader = slot,
                                          .port = user,
                                          .value = request.value,
                                          .number = numbers[i],
                                          .standby = late != 0,
                                          .point = points_,
                                          .maybe_filed = maybe_filed,
                                          .due = maybe_filed ? Window{*maybe_filed + FILED_TO_RELEASE,
                                                                      *maybe_filed + FILED_TO_RELEASE + late}
                                                             : UNFILED}));
      continue;
    }
    const auto [first, end] = router_reads_.equal_range(request.destination);
    const auto same = [&](const auto& read) {
      return read.second.reader == slot && read.second.port == user && read.second.value == request.value &&
             !read.second.refused && !read.second.in_refused_list;
    };
    const auto latest =
        std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first), same);
    if (latest == std::make_reverse_iterator(first)) continue;
    latest->second.done = true;
    (requests.size() == 1 ? latest->second.refused : latest->second.in_refused_list) = true;
    if (latest->second.number) ledger_.MarkRefused(request.destination, *latest->second.number, when);
  }
}

// A lock or an unlock is in force on both controllers once the partner has heard of it, as late as a take's
// late path, and until the next one of its destination is read.
void Reads::HearLock(Slot slot, Time when, const std::string& user, const Request& request, bool refused) {
  std::vector<LockRead>& reads = lock_reads_[request.destination];
  if (!refused) {
    unfiled_locks_[static_cast<size_t>(slot)].emplace_back(request.destination, reads.size());
    reads.push_back({when, slot, user, request.value});
    return;
  }
  const auto same = [&](const LockRead& read) {
    return read.reader == slot && read.port == user && read.value == request.value && !read.refused;
  };
  if (const auto latest = std::ranges::find_if(reads | std::views::reverse, same); latest != reads.rend())
    latest->refused = true;
}

// A take of a destination whose lock is in force is refused, unless it comes from the port that locked it.
void Reads::CheckLocks() const {
  for (const auto& [output, take] : router_reads_) {
    const auto found = lock_reads_.find(output);
    if (take.refused || take.in_refused_list || found == lock_reads_.end()) continue;
    const auto before = [&](const LockRead& lock) { return lock.when <= take.when && !lock.refused; };
    const auto latest = std::ranges::find_if(found->second | std::views::reverse, before);
    if (latest == found->second.rend() || latest->lost || latest->value != LOCKED ||
        take.point < latest->in_force || latest->port == take.port)
      continue;
    // Of two that the controllers filed under the same frame, either may stand.
    const auto rival = [&](const LockRead& lock) {
      return lock.reader != latest->reader && lock.filed == latest->filed && lock.value != latest->value &&
             !lock.refused;
    };
    if (std::ranges::any_of(found->second, rival)) continue;
    throw Violation("the ", sim::slot_name(take.reader), " router took source ", take.value, " for output ",
                    output, " from ", take.port, " at ", time_text(take.when), ", while the lock that ",
                    sim::slot_name(latest->reader), " read from ", latest->port, " at ",
                    time_text(latest->when), " was in force", ledger_.History(output));
  }
}

// A router notes a take just after it queues it, and its frame's interrupt may file it in between: one
// noted in the frame in which it last filed may have been filed then.
std::optional<sim::u64> Reads::MaybeFiled(Slot slot) const {
  const auto& [frame, heard_in] = last_filed_[static_cast<size_t>(slot)];
  if (heard_in != frames_) return std::nullopt;
  return frame;
}

// What that router has read since it last filed, it has filed under that frame. The count is that of one of
// the frames begun so far, at most a second ago.
void Reads::File(Slot slot, unsigned count) {
  const sim::u64 frame = FrameOf(count);
  const size_t index = static_cast<size_t>(slot);
  for (const RouterReads::iterator read : std::exchange(unfiled_[index], {})) {
    RouterRead& take = read->second;
    take.due = {take.maybe_filed.value_or(frame) + FILED_TO_RELEASE,
                frame + FILED_TO_RELEASE + (take.standby ? LATE_POINTS : 0)};
  }
  last_filed_[index] = {frame, frames_};
  for (const auto& [destination, position] : std::exchange(unfiled_locks_[index], {})) {
    LockRead& lock = lock_reads_[destination][position];
    lock.filed = frame;
    lock.in_force = frame + FILED_TO_RELEASE + LATE_POINTS;
  }
}

// The latest frame begun so far that has that count.
sim::u64 Reads::FrameOf(unsigned count) const {
  const unsigned frames = sim::References::FramesACount(OUTPUT_REFERENCE);
  return frames_ - (frames_ % frames + frames - count % frames) % frames;
}

// The term of control at a switching point: the latest that began before it.
unsigned Reads::TermAt(sim::u64 point) const {
  unsigned term = control_;
  while (term > 0 && terms_[term].began >= point) --term;
  return term;
}

// The cards are given an output's input in a run of the writer's. That carries out each take of that output
// that was due in the run, if it is that take's input, or that of another due there which ranks after it: a
// later one of the same router, or one of its partner's.
void Reads::Switch(int output, int input) {
  const auto [first, end] = router_reads_.equal_range(output);
  for (auto read = first; read != end; ++read) {
    RouterRead& due = read->second;
    if (due.carried || due.refused) continue;
    // A take is due in the term of control at its first switching point. If that term had nobody to write
    // the cards, or ended before its writer can have written it, it is left to a later controller in
    // control, which loads every card with its table.
    const unsigned term = TermAt(due.due.first);
    const bool changed = term < control_ && terms_[term + 1].began <= due.due.last + RELEASE_POINTS;
    const bool exact = term == control_ && terms_[term].writer && due.due.Meets(run_);
    const bool left = term < control_ && (changed || !terms_[term].writer);
    if (!exact && !left) continue;
    // The takes of its router after it in the map were read after it.
    bool after = false;
    const auto replaces = [&](const RouterRead& later) {
      if (later.value != input || later.refused) return false;
      if (left) return later.when >= due.when || (later.reader != due.reader && later.due.Meets(due.due));
      return later.due.Meets(run_) && (later.reader != due.reader || after);
    };
    bool replaced = false;
    for (auto other = first; other != end && !replaced; ++other) {
      if (other == read) {
        after = true;
      } else {
        replaced = replaces(other->second);
      }
    }
    if (input == due.value || replaced) due.done = due.carried = true;
  }
}

// A core hands on only the latest of what it passed for a destination meanwhile. Gives the number of the
// request that it hands on.
std::optional<unsigned> Reads::HandOn(Slot slot, const Request& request) {
  std::deque<CoreRead>& pending = pending_[static_cast<size_t>(slot)];
  const auto same_destination = [&](const CoreRead& read) {
    return read.passed && read.request.level == request.level &&
           read.request.destination == request.destination;
  };
  const CoreRead* latest = nullptr;
  for (const CoreRead& read : pending) {
    if (same_destination(read) && read.request.value == request.value &&
        (latest == nullptr || *read.passed > *latest->passed))
      latest = &read;
  }
  if (latest == nullptr) return std::nullopt;
  const std::optional<unsigned> number = latest->number;
  const unsigned passed = *latest->passed;
  std::erase_if(pending,
                [&](const CoreRead& read) { return same_destination(read) && *read.passed <= passed; });
  return number;
}

// What a core has read and not yet handed on when it stops its protocols to start again may be lost, as with
// its power: no more than it read within the bound of a core's read to its router's. Of a line that both
// share, only its own reads. What it had yet to read may be lost too.
void Reads::Restart(Slot slot) {
  for (const CoreRead& read : pending_[static_cast<size_t>(slot)]) {
    ledger_.Excuse(read.port);
    ledger_.ExcuseReadBy(read.port, slot, read.when, rig_.now() + 1ns);
  }
  pending_[static_cast<size_t>(slot)].clear();
}

void Reads::CheckHandedOn() {
  Poll();
  for (const Slot slot : SLOTS) {
    std::deque<CoreRead>& pending = pending_[static_cast<size_t>(slot)];
    if (pending.empty()) continue;
    const CoreRead& lost = pending.front();
    throw Violation("the ", sim::slot_name(slot), " core read ", LEVEL_NAMES[lost.request.level], ' ',
                    lost.request.value, " for destination ", lost.request.destination, " from ", lost.port,
                    " at ", time_text(lost.when), ", and its router never did",
                    ledger_.History(lost.request.destination));
  }
  // Both controllers read a line that they share: the request reached the cards if either read of it did.
  const auto waiting = [this](const auto& entry) {
    const auto& [output, read] = entry;
    if (read.done) return false;
    const auto [first, end] = router_reads_.equal_range(output);
    return std::none_of(first, end, [&](const auto& other) {
      return read.number && other.second.number == read.number && other.second.reader != read.reader &&
             other.second.carried;
    });
  };
  for (const auto& [output, read] : router_reads_ | std::views::filter(waiting)) {
    throw Violation("the ", sim::slot_name(read.reader), " router read source ", read.value, " for output ",
                    output, " from ", read.port, " at ", time_text(read.when),
                    ", and the cards were not given it after its switching point", ledger_.History(output));
  }
  CheckLocks();
  router_reads_.clear();
  lock_reads_.clear();
  for (const Slot slot : SLOTS) {
    unfiled_[static_cast<size_t>(slot)].clear();
    unfiled_locks_[static_cast<size_t>(slot)].clear();
  }
}

// The core says "port 4000" and "COM 1", the router "E1" and "S5". The users of a controller's own ports are
// "top:4000" and "top:S5", and those of the lines that both share "S1".
std::optional<std::string> Reads::UserOf(Slot slot, std::string_view port) const {
  int number = 0;
  std::string name(port);
  if (std::sscanf(name.c_str(), "port %d", &number) == 1) name = text(number);
  if (std::sscanf(name.c_str(), "COM %d", &number) == 1) name = text('S', number);
  for (const auto& [router_name, tcp_port] : ROUTER_PORTS) {
    if (port == router_name) name = text(tcp_port);
  }
  for (std::string user : {text(sim::slot_name(slot), ':', name), name}) {
    if (ledger_.Knows(user)) return user;
  }
  return std::nullopt;
}

}  // namespace zmx::test::campaign
