#include "tests/campaign/reads.h"

#include <algorithm>
#include <cstdio>
#include <ranges>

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

// Where a router reads what its core hands on.
constexpr std::string_view CORE_PIPE = "FC-P";

// Another take of an output goes to the cards in place of one that was due at the same switching point: a
// later one, or one that the partner read about as soon and that ranks above it.
constexpr Time SAME_POINT = 1s;

// The routers' names of their Ethernet ports.
constexpr std::pair<std::string_view, u16> ROUTER_PORTS[] = {{"E1", 3737}, {"E2", 3738}};

// The forms that the users send, and those in which a core hands them on. As the controllers do, a take
// ignores what follows its source's digits, but a list or a lock must be whole. A line spoilt on a serial
// line may still be one of them.
std::vector<Request> requests_of(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);  // As a router notes it.
  const std::string text(line);
  int first = 0;
  int last = 0;
  int value = 0;
  int length = 0;
  const auto whole = [&] { return length == std::ssize(text); };
  std::vector<Request> requests;
  if (std::sscanf(text.c_str(), ".SV%d,%d", &first, &value) == 2) {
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
}

Reads::~Reads() {
  for (const Slot slot : SLOTS) rig_.controller(slot).chip().core().OnNote({});
  rig_.cards().OnCrosspoint({});
}

void Reads::Poll() {
  for (const auto& heard : std::exchange(heard_, {})) {
    if (const Note* note = std::get_if<Note>(&heard)) {
      Hear(note->slot, note->when, note->text);
    } else if (const Crosspoint& crosspoint = std::get<Crosspoint>(heard); crosspoint.output <= OUTPUTS) {
      Switch(crosspoint.output, crosspoint.input);
    }
  }
  // What a controller read and had not handed on when it lost power is lost with it.
  for (const Slot slot : SLOTS) {
    bool& powered = powered_[static_cast<size_t>(slot)];
    const bool was_powered = std::exchange(powered, rig_.controller(slot).powered());
    if (powered) continue;
    Restart(slot);
    if (!was_powered) continue;
    for (auto& [output, read] : router_reads_) read.done = read.done || read.reader == slot;
  }
}

void Reads::Hear(Slot slot, Time when, std::string_view note) {
  if (note == CORE_STOPS) return Restart(slot);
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
    if (request.level != VIDEO || request.destination < 1 || request.destination > OUTPUTS) continue;
    if (!refused) {
      router_reads_.emplace(request.destination, RouterRead{when, slot, user, request.value, numbers[i]});
      continue;
    }
    const auto [first, end] = router_reads_.equal_range(request.destination);
    const auto same = [&](const auto& read) {
      return read.second.reader == slot && read.second.port == user && read.second.value == request.value;
    };
    const auto latest =
        std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first), same);
    if (latest == std::make_reverse_iterator(first)) continue;
    if (requests.size() == 1) {
      router_reads_.erase(std::prev(latest.base()));
    } else {
      latest->second.done = true;
    }
  }
}

// The cards are given an output's input. That carries out each take of that input read so far, each take
// read before one of them, which it replaced, and each read too little after one of them to be due at a
// switching point of its own. What a Tlink panel asks for counts from when it was sent.
void Reads::Switch(int output, int input) {
  const auto [first, end] = router_reads_.equal_range(output);
  if (first == end) return;
  std::optional<Time> latest = ledger_.LastUnwatched(VIDEO, output, input);
  for (auto read = first; read != end; ++read) {
    if (read->second.value == input) latest = std::max(latest.value_or(read->second.when), read->second.when);
  }
  if (!latest) return;
  for (auto read = first; read != end && read->second.when <= *latest + SAME_POINT; ++read)
    read->second.done = read->second.carried = true;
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
// its power.
void Reads::Restart(Slot slot) {
  for (const CoreRead& read : pending_[static_cast<size_t>(slot)]) ledger_.Excuse(read.port, read.when);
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
                    ", and the cards were never given it", ledger_.History(output));
  }
  router_reads_.clear();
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
