#include "tests/campaign/reads.h"

#include <algorithm>
#include <cstdio>
#include <ranges>
#include <utility>

#include "sim/board/controller.h"
#include "sim/board/flink_transceiver.h"
#include "sim/board/mpc8270.h"
#include "sim/frame/card_cage.h"

namespace zmx::test::campaign {
namespace {

constexpr std::string_view CORE_READS = "core reads ";
constexpr std::string_view CORE_PASSES = "core passes ";
constexpr std::string_view CORE_REFUSES = "core refuses ";
constexpr std::string_view CORE_ANSWERS = "core answers ";
constexpr std::string_view ROUTER_READS = "router reads ";
constexpr std::string_view ROUTER_REFUSES = "router refuses ";
constexpr std::string_view CORE_STOPPING = "core stops its protocols";
constexpr std::string_view CORE_STOPS = "core has stopped its protocols";
constexpr const char* ROUTER_FILES = "router files frame %u of reference %u";
constexpr const char* ROUTER_RELEASES = "router releases frame %u of reference %u";
constexpr const char* WRITER_BEGINS = "writer begins a run of reference %u%n";
constexpr const char* ROUTER_SETS = "router sets %d to %d on level %u";
constexpr const char* ROUTER_TAKES_LATE =
    "router takes late %d to %d on level %u of frame %u of reference %u";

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

// The studio frame's route map: crosspoint card 1 feeds outputs 1-288 and card 2 the others, and card 3 is
// the redundant path of every output. So every mode has a path to show, and the writer sends its word.
constexpr int LAST_OUTPUT_OF_FIRST_CARD = 288;
constexpr int REDUNDANT_CARD = 3;
// A redundancy control word has a bit for each crosspoint card of a set of three that is connected to the
// output, one for each that it shows, and one for an automatic mode.
constexpr int CARDS_A_SET = 3;
constexpr u16 SHOWN = 0x01;
constexpr u16 CONNECTED = 0x08;
constexpr u16 AUTOMATIC = 0x80;

// The main path is always connected, the redundant one in its own modes and in shadow.
u16 word_of(int output, int mode) {
  const int main_card = output <= LAST_OUTPUT_OF_FIRST_CARD ? 1 : 2;
  const auto of_card = [](u16 bit, int card) { return static_cast<u16>(bit << (card - 1) % CARDS_A_SET); };
  const bool redundant_shown = mode == MANUAL_REDUNDANT || mode == AUTO_REDUNDANT;
  u16 word = of_card(CONNECTED, main_card) | of_card(SHOWN, redundant_shown ? REDUNDANT_CARD : main_card);
  if (redundant_shown || mode == MANUAL_SHADOW || mode == AUTO_SHADOW)
    word |= of_card(CONNECTED, REDUNDANT_CARD);
  if (mode >= AUTO_MAIN) word |= AUTOMATIC;
  return word;
}

// The mode that a word gives an output, or 0 when it gives none.
int mode_shown(int output, u16 word) {
  for (int mode = MANUAL_MAIN; mode <= AUTO_SHADOW; ++mode) {
    if (word_of(output, mode) == word) return mode;
  }
  return 0;
}

// The monitors are the last destinations. Each two of them share a line of the monitor bus, counted down from
// the crosspoint cards' last, which carries the signal that the monitor shows: an input's or an output's of
// the same number, as the monitor cards select it.
constexpr int MONITORS = 16;
constexpr int FIRST_MONITOR = DESTINATIONS - MONITORS + 1;
constexpr int MONITORS_A_LINE = 2;
constexpr int LAST_BUS_LINE = 2048;
constexpr int FIRST_BUS_LINE = LAST_BUS_LINE - MONITORS / MONITORS_A_LINE + 1;

bool is_monitor(int destination) { return destination >= FIRST_MONITOR && destination <= DESTINATIONS; }
// The studio frame's output monitors and input monitors take turns, from an output monitor.
bool is_output_monitor(int destination) { return (destination - FIRST_MONITOR) % 2 == 0; }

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
      heard_.push_back({rig_.now(), Note{slot, std::string(note)}});
    });
  }
  rig.cards().OnCrosspoint([this](int line, int input) {
    heard_.push_back({rig_.now(), Crosspoint{line, input}});
  });
  rig.cards().OnRedundancyWord([this](int output, u16 word) {
    heard_.push_back({rig_.now(), Word{output, word}});
  });
  rig.cards().OnAnnouncement([this](unsigned reference, unsigned /*count*/) {
    if (reference == OUTPUT_REFERENCE) heard_.push_back({rig_.now(), Announcement{}});
  });
  rig.references().Watch([this](unsigned reference, sim::References::Tick tick) {
    if (reference == OUTPUT_REFERENCE) heard_.push_back({rig_.now(), Tick{tick}});
  });
}

Reads::~Reads() {
  for (const Slot slot : SLOTS) rig_.controller(slot).chip().core().OnNote({});
  rig_.cards().OnCrosspoint({});
  rig_.cards().OnRedundancyWord({});
  rig_.references().Watch({});
  rig_.cards().OnAnnouncement({});
}

void Reads::Poll() {
  FollowControl();
  for (const auto& [when, heard] : std::exchange(heard_, {})) {
    if (quiet_run_ && when > quiet_run_->second)
      BeginRunOfCards(std::exchange(quiet_run_, std::nullopt)->first);
    if (const Note* note = std::get_if<Note>(&heard)) {
      Hear(note->slot, when, note->text);
    } else if (const Crosspoint* crosspoint = std::get_if<Crosspoint>(&heard)) {
      // It takes each batch of changes as it sends it, so it sends what was released meanwhile too.
      ExtendRun();
      if (crosspoint->output <= OUTPUTS) {
        Switch(VIDEO, crosspoint->output, crosspoint->input);
        if (carried_) carried_(crosspoint->output, crosspoint->input);
      } else {
        SwitchMonitor(crosspoint->output, crosspoint->input);
      }
    } else if (const Word* word = std::get_if<Word>(&heard)) {
      ExtendRun();  // The words follow the video of the same run.
      Switch(MODE, word->output, mode_shown(word->output, word->word));
    } else if (std::holds_alternative<Announcement>(heard)) {
      if (next_run_) {
        BeginRunOfCards(*std::exchange(next_run_, std::nullopt));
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
      if (!read.answered || rig_.now() - *read.answered <= CORE_TO_ROUTER) continue;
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
// frame, and otherwise that was a second or more ago, and the cards hear it begin once the last run's packets
// that were still on the link have gone out.
void Reads::BeginRun(Slot slot, bool announced) {
  if (quiet_run_) BeginRunOfCards(std::exchange(quiet_run_, std::nullopt)->first);
  const Window run{taken_ + 1, points_};
  taken_ = released_[static_cast<size_t>(slot)];
  const sim::u64 since = std::exchange(began_in_[static_cast<size_t>(slot)], frames_);
  if (announced) {
    if (std::exchange(announced_early_, false)) {
      BeginRunOfCards(run);
    } else {
      next_run_ = run;
    }
  } else if (frames_ - since >= sim::References::FramesACount(OUTPUT_REFERENCE) / 2) {
    quiet_run_ = {run, LastByteSent(slot)};
  }
}

// A writer waits for its link to fall idle before it sends, and the cards hear a packet as its last byte
// leaves.
Time Reads::LastByteSent(Slot slot) const {
  sim::Controller& controller = rig_.controller(slot);
  return std::max(controller.flink(0).idle_at(), controller.flink(1).idle_at());
}

void Reads::BeginRunOfCards(Window run) {
  run_ = run;
  runs_.push_back(run);
}

void Reads::ExtendRun() {
  run_.last = points_;
  if (!runs_.empty()) runs_.back() = run_;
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
  if (note == CORE_STOPPING) {
    stopping_[static_cast<size_t>(slot)] = when;
    return;
  }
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
  if (note.starts_with("router sets ")) {
    int destination = 0;
    int value = 0;
    unsigned level = 0;
    if (table_changes_ &&
        std::sscanf(std::string(note).c_str(), ROUTER_SETS, &destination, &value, &level) == 3 &&
        (level == VIDEO || level == MODE))
      table_changes_(slot, when, static_cast<Level>(level), destination, value);
    return;
  }
  if (note.starts_with("router takes late ")) {
    int destination = 0;
    int value = 0;
    unsigned level = 0;
    if (std::sscanf(std::string(note).c_str(), ROUTER_TAKES_LATE, &destination, &value, &level, &count,
                    &reference) == 5 &&
        reference == OUTPUT_REFERENCE && (level == VIDEO || level == MODE))
      HearLateTake(slot, static_cast<Level>(level), destination, value, count);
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
      const std::optional<Time> answered = line.starts_with(".M") ? std::nullopt : std::optional(when);
      for (const Request& request : requests_of(line)) {
        pending.push_back(
            {when, *user, request, ledger_.MarkRead(*user, request, slot, when), std::nullopt, answered});
      }
    }
  } else if (note.starts_with(CORE_ANSWERS)) {
    if (const std::optional<std::string> user = port_after(CORE_ANSWERS)) {
      for (CoreRead& read : pending) {
        if (read.port == *user && !read.answered) read.answered = when;
      }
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

// The takes of outputs on the video and redundancy levels, and of monitors, which the cards are told of. A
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
    const bool output = request.destination >= 1 && request.destination <= OUTPUTS;
    if (!(request.level == VIDEO && (output || is_monitor(request.destination))) &&
        !(request.level == MODE && output))
      continue;
    if (!refused) {
      const std::optional<sim::u64> maybe_filed = MaybeFiled(slot);
      const sim::u64 late = writer_ != slot ? LATE_POINTS : 0;
      const Window filed = maybe_filed ? Window{*maybe_filed, *maybe_filed} : UNFILED;
      unfiled_[static_cast<size_t>(slot)].push_back(router_reads_.emplace(
          request.destination,
          RouterRead{.when = when,
                     .reader = slot,
                     .level = request.level,
                     .port = user,
                     .value = request.value,
                     .number = numbers[i],
                     .standby = late != 0,
                     .point = points_,
                     .maybe_filed = maybe_filed,
                     .filed = filed,
                     .due = maybe_filed
                                ? Window{filed.first + FILED_TO_RELEASE, filed.last + FILED_TO_RELEASE + late}
                                : UNFILED,
                     .landing = maybe_filed ? filed.last + FILED_TO_RELEASE : UNFILED.last}));
      continue;
    }
    const auto [first, end] = router_reads_.equal_range(request.destination);
    const auto same = [&](const auto& read) {
      return read.second.reader == slot && read.second.level == request.level && read.second.port == user &&
             read.second.value == request.value && !read.second.refused && !read.second.in_refused_list;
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
    reads.push_back({when, slot, user, request.value, points_});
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
    if (take.level != VIDEO || take.refused || take.in_refused_list || found == lock_reads_.end()) continue;
    const auto before = [&](const LockRead& lock) { return lock.when <= take.when && !lock.refused; };
    const auto latest = std::ranges::find_if(found->second | std::views::reverse, before);
    if (latest == found->second.rend() || latest->lost || latest->value != LOCKED ||
        latest->port == take.port)
      continue;
    // The router that read it has it from its switching point; its partner may hear of it by the late path.
    const bool own = take.reader == latest->reader && latest->filed != UNFILED.first;
    if (take.point < (own ? latest->filed + FILED_TO_RELEASE : latest->in_force)) continue;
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

// What the routers' tables held meanwhile. A lock or an unlock that a router read is in its table from then
// on, and in both by the point at which it is in force; the one before it stays until then, and for good
// where the later one may have been lost with its controller's power, or has a rival filed under the same
// frame by the other controller.
bool Reads::LockMayBe(int destination, int value, int first, sim::u64 from, sim::u64 to) const {
  const auto found = lock_reads_.find(destination);
  const std::span<const LockRead> reads =
      found == lock_reads_.end() ? std::span<const LockRead>() : std::span<const LockRead>(found->second);
  // The point from which a later one was in force on both, replacing what was held from `begin` on.
  const auto replaced = [&](size_t begin, const LockRead* held) {
    sim::u64 end = UNFILED.first;
    for (const LockRead& later : reads.subspan(begin)) {
      const bool rival = held != nullptr && later.reader != held->reader && later.filed == held->filed;
      if (!later.refused && !later.lost && later.in_force != UNFILED.first && !rival)
        end = std::min(end, later.in_force);
    }
    return end;
  };
  if (value == first && replaced(0, nullptr) > from) return true;
  for (size_t i = 0; i < reads.size(); ++i) {
    const LockRead& read = reads[i];
    if (!read.refused && read.value == value && read.point <= to && replaced(i + 1, &read) > from)
      return true;
  }
  return false;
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
    take.filed = {take.maybe_filed.value_or(frame), frame};
    take.due = {take.filed.first + FILED_TO_RELEASE,
                take.filed.last + FILED_TO_RELEASE + (take.standby ? LATE_POINTS : 0)};
    take.landing = take.filed.last + FILED_TO_RELEASE;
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

// The cards are given a destination's value on one level in a run of the writer's: an output's input, its
// redundancy mode, or the signal that a monitor shows. That carries out each take of that destination and
// level that was due in the run, if it is that take's value, or that of another due there which ranks after
// it: a later one of the same router, or one of its partner's.
void Reads::Switch(Level level, int destination, int value) {
  const auto [first, end] = router_reads_.equal_range(destination);
  for (auto read = first; read != end; ++read) {
    RouterRead& due = read->second;
    if (due.level != level || due.carried || due.refused) continue;
    const unsigned term = TermAt(due.due.first);
    const bool exact = term == control_ && terms_[term].writer && due.due.Meets(run_);
    const bool left = Left(due);
    if (!exact && !left) continue;
    // The takes of its router after it in the map were read after it.
    bool after = false;
    const auto replaces = [&](const RouterRead& later) {
      if (later.level != level || later.value != value || later.refused) return false;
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
    // Its own source only by the switching point at which it may land.
    const bool itself = value == due.value && (left || run_.first <= due.landing);
    if (itself || replaced) due.done = due.carried = true;
  }
}

// The standby's take reaches the controller in control by the link between them. One that comes after the
// switching point that was to release it goes to the writer at once, by the late path: it may land at the
// next switching point, within the late path's bound.
void Reads::HearLateTake(Slot slot, Level level, int destination, int value, unsigned count) {
  const sim::u64 frame = FrameOf(count);
  const auto [first, end] = router_reads_.equal_range(destination);
  for (auto read = first; read != end; ++read) {
    RouterRead& take = read->second;
    if (take.reader != slot && take.level == level && take.value == value && take.filed.first <= frame &&
        frame <= take.filed.last)
      take.landing = std::max(take.landing, std::min(points_ + FILED_TO_RELEASE, take.due.last));
  }
}

// A take is due in the term of control at its first switching point. If that term had nobody to write the
// cards, or ended before its writer can have written it, it is left to a later controller in control, which
// loads every card with its table.
bool Reads::Left(const RouterRead& due) const {
  const unsigned term = TermAt(due.due.first);
  const bool changed = term < control_ && terms_[term + 1].began <= due.due.last + RELEASE_POINTS;
  return term < control_ && (changed || !terms_[term].writer);
}

// A line of the monitor bus shows the signal of both monitors that share it: which of them it is, only the
// monitor cards' selections tell.
void Reads::SwitchMonitor(int line, int input) {
  if (line < FIRST_BUS_LINE || line > LAST_BUS_LINE) return;  // A chain between the monitor cards.
  const int first = FIRST_MONITOR + (LAST_BUS_LINE - line) * MONITORS_A_LINE;
  for (int destination = first; destination < first + MONITORS_A_LINE; ++destination)
    Switch(VIDEO, destination, input);
}

// A monitor that shows a card stops any other that shows it. The writer sets up what its router released at
// one switching point in an order that both routers share: the bottom's takes before the top's, whose address
// ranks first, and each controller's from the last to the first, a destination at the place of its first take
// there. So a take of another monitor of the same card that it sets up after this one stops it at once, and
// so each take of this monitor before it there, and the partner's that the router's take outranked. A writer
// that is late sets up a monitor once with its latest change, so such a stop of a later take of this monitor
// that fell due in the same run ends this one too. A monitor take left to a later controller, which loads the
// routes of its table, is stopped by such a take set up after it at any later switching point too.
bool Reads::MonitorStopped(int destination, const RouterRead& take) const {
  if (take.level != VIDEO) return false;
  const bool left = Left(take);
  // An output monitor stops only another that shows the same output card, an input monitor only another
  // that shows the same input card.
  const auto card_of = [](int value) { return (value - 1) / static_cast<int>(sim::SIGNALS_PER_CARD); };
  const auto counts = [](const RouterRead& read) { return read.level == VIDEO && !read.refused; };
  // The same switching point, and the same bound: the standby's window ends where the late path may take
  // it, which may also be where one released later, in control, is due.
  const auto released_with = [](const RouterRead& one, const RouterRead& other) {
    return one.reader == other.reader && one.due.first == other.due.first && one.due.last == other.due.last &&
           one.due.last != UNFILED.last;
  };
  // When the writer reaches that destination among those released with the read.
  const auto place = [&](int of, const RouterRead& read) {
    Time first = read.when;
    const auto [begin, end] = router_reads_.equal_range(of);
    for (auto same = begin; same != end; ++same) {
      if (counts(same->second) && released_with(same->second, read))
        first = std::min(first, same->second.when);
    }
    return first;
  };
  // A take of the top's is set up after one of the bottom's that may have been filed under the same frame.
  const auto filed_in = [](const RouterRead& read) {
    return Window{read.due.first - FILED_TO_RELEASE,
                  read.due.last - FILED_TO_RELEASE - (read.standby ? LATE_POINTS : 0)};
  };
  const auto outranks = [&](const RouterRead& top, const RouterRead& bottom) {
    return top.reader == Slot::TOP && bottom.reader == Slot::BOTTOM && top.due.last != UNFILED.last &&
           bottom.due.last != UNFILED.last && filed_in(top).Meets(filed_in(bottom));
  };
  // A writer that is late sets up in one run what its router released at several switching points, each
  // destination once with its latest change: a take that may be due at a later one of them stops this one.
  const auto later_in_run = [&](const RouterRead& later, const RouterRead& earlier) {
    return later.due.last > earlier.due.last && std::ranges::any_of(runs_, [&](Window run) {
             return later.due.Meets(run) && earlier.due.Meets(run);
           });
  };
  const auto stops = [&](const RouterRead& stopped) {
    for (auto read = router_reads_.lower_bound(FIRST_MONITOR); read != router_reads_.end(); ++read) {
      const RouterRead& other = read->second;
      if (read->first == destination || is_output_monitor(read->first) != is_output_monitor(destination) ||
          !counts(other) || card_of(other.value) != card_of(stopped.value))
        continue;
      if (released_with(other, stopped) ? place(read->first, other) < place(destination, stopped)
                                        : (left && other.when >= stopped.when) ||
                                              later_in_run(other, stopped) || outranks(other, stopped))
        return true;
    }
    return false;
  };
  // This take, a later one of this monitor released with it or due after it in the same run of a writer that
  // is late, which sets up only the latest, or one of the partner's due with it, which may rank after it.
  const auto replaces = [&](const RouterRead& same) {
    const bool partners = same.reader != take.reader && same.due.Meets(take.due);
    return counts(same) && (same.when >= take.when || partners) &&
           (left || released_with(same, take) || partners || later_in_run(same, take));
  };
  const auto [first, end] = router_reads_.equal_range(destination);
  return std::any_of(first, end,
                     [&](const auto& same) { return replaces(same.second) && stops(same.second); });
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
// its power: no more than it read within the bound of a core's read to its router's, or in a list that it has
// yet to answer. Of a line that both share, only its own reads. What it had yet to read may be lost too.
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
    if (read.done || (is_monitor(output) && MonitorStopped(output, read))) return false;
    const auto [first, end] = router_reads_.equal_range(output);
    return std::none_of(first, end, [&](const auto& other) {
      return read.number && other.second.number == read.number && other.second.reader != read.reader &&
             other.second.carried;
    });
  };
  for (const auto& [output, read] : router_reads_ | std::views::filter(waiting)) {
    throw Violation("the ", sim::slot_name(read.reader), " router read ", LEVEL_NAMES[read.level], ' ',
                    read.value, " for destination ", output, " from ", read.port, " at ",
                    time_text(read.when), ", and the cards were not given it after its switching point",
                    ledger_.History(output));
  }
  CheckLocks();
  router_reads_.clear();
  runs_.clear();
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
