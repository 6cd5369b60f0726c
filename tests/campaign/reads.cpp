#include "tests/campaign/reads.h"

#include <algorithm>
#include <cstdio>

#include "sim/board/mpc8270.h"

namespace zmx::test::campaign {
namespace {

constexpr std::string_view CORE_READS = "core reads ";
constexpr std::string_view CORE_PASSES = "core passes ";
constexpr std::string_view CORE_REFUSES = "core refuses ";
constexpr std::string_view ROUTER_READS = "router reads ";
constexpr std::string_view CORE_STOPS = "core has stopped its protocols";

// Where a router reads what its core hands on.
constexpr std::string_view CORE_PIPE = "FC-P";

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
      notes_.push_back({slot, rig_.now(), std::string(note)});
    });
  }
}

Reads::~Reads() {
  for (const Slot slot : SLOTS) rig_.controller(slot).chip().core().OnNote({});
}

void Reads::Poll() {
  for (const Note& note : std::exchange(notes_, {})) Hear(note.slot, note.when, note.text);
  // What a core read and had not handed on when its controller lost power is lost with it.
  for (const Slot slot : SLOTS) {
    if (!rig_.controller(slot).powered()) Restart(slot);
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
      for (const Request& request : requests_of(line)) {
        ledger_.MarkRead(*user, request, slot, when);
        pending.push_back({when, *user, request, std::nullopt});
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
    if (port == CORE_PIPE) {
      for (const Request& request : requests_of(line)) HandOn(slot, request);
    } else if (const std::optional<std::string> user = UserOf(slot, port)) {
      for (const Request& request : requests_of(line)) ledger_.MarkRead(*user, request, slot, when);
    }
  }
}

// A core hands on only the latest of what it passed for a destination meanwhile.
void Reads::HandOn(Slot slot, const Request& request) {
  std::deque<CoreRead>& pending = pending_[static_cast<size_t>(slot)];
  const auto same_destination = [&](const CoreRead& read) {
    return read.passed && read.request.level == request.level &&
           read.request.destination == request.destination;
  };
  unsigned latest = 0;
  for (const CoreRead& read : pending) {
    if (same_destination(read) && read.request.value == request.value)
      latest = std::max(latest, *read.passed);
  }
  if (latest == 0) return;
  std::erase_if(pending,
                [&](const CoreRead& read) { return same_destination(read) && *read.passed <= latest; });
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
