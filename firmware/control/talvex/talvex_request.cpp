#include "control/talvex/talvex_request.h"

#include <bit>

#include "base/char_class.h"

namespace zmx {
namespace {

using Kind = TalvexRequest::Kind;

constexpr size_t MAX_DIGITS = 4;

// Walks along a line. The first thing that is not as expected makes `Ok()` false for good.
class Scanner {
 public:
  explicit Scanner(std::string_view line) : rest_(line) {}

  bool Accept(std::string_view text) {
    if (!ok_ || !rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  void Expect(std::string_view text) { Require(Accept(text)); }
  void Require(bool condition) { ok_ = ok_ && condition; }
  bool Ok() const { return ok_; }

  u16 OptionalLevels() {
    u16 bits = 0;
    for (size_t read = 0; read < TALVEX_LEVEL_LETTERS.size() && !rest_.empty(); ++read) {
      const auto letter = std::ranges::find(TALVEX_LEVEL_LETTERS, rest_.front());
      if (letter == TALVEX_LEVEL_LETTERS.end()) break;
      bits |= static_cast<u16>(1 << (letter - TALVEX_LEVEL_LETTERS.begin()));
      rest_.remove_prefix(1);
    }
    return bits;
  }
  u16 Levels() {
    const u16 bits = OptionalLevels();
    Require(bits != 0);
    return bits;
  }

  TSrcDest Destination() { return Number(MAX_DESTS); }
  TSrcDest Source() { return Number(MAX_ZMX_TOTAL_INPUTS); }

  TSrcDest Number(TSrcDest highest) {
    u32 value = 0;
    size_t digits = 0;
    for (; digits <= MAX_DIGITS && !rest_.empty() && isdigit(rest_.front()); ++digits) {
      value = value * 10 + static_cast<u32>(digit_value(rest_.front()));
      rest_.remove_prefix(1);
    }
    Require(digits <= MAX_DIGITS && value >= 1 && value <= highest);
    return ok_ ? static_cast<TSrcDest>(value - 1) : 0;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

TalvexRequest read_lock(Scanner& in, Kind kind) {
  const TalvexRequest request{.kind = kind, .destination = in.Destination()};
  in.Expect("\r");
  return request;
}

TalvexRequest read_interrogation(Scanner& in, Kind kind) {
  const TalvexRequest request{.kind = kind, .level_bits = in.Levels(), .destination = in.Destination()};
  in.Require(std::has_single_bit(request.level_bits));
  in.Expect("\r");
  return request;
}

TalvexRequest read_list(Scanner& in, Kind kind) {
  TalvexRequest request{.kind = kind, .level_bits = in.Levels()};
  if (!in.Accept("-")) request.destination = in.Destination();
  in.Expect(",");
  if (!in.Accept("-")) {
    request.kind = Kind::LIST_DESTINATIONS;
    request.source = in.Source();
  }
  in.Expect("\r");
  return request;
}

// Whatever follows the source is not looked at.
TalvexRequest read_take(Scanner& in, Kind kind) {
  TalvexRequest request{.kind = kind, .level_bits = in.Levels(), .destination = in.Destination()};
  in.Expect(",");
  request.source = in.Source();
  return request;
}

TalvexRequest read_no_more(Scanner& /*in*/, Kind kind) { return {kind}; }

struct Command {
  std::string_view start;
  Kind kind;
  TalvexRequest (*read_rest)(Scanner&, Kind);
};

constexpr Command COMMANDS[] = {
    {".S", Kind::TAKE, read_take},
    {".M", Kind::MULTI_TAKE, read_no_more},
    {".I", Kind::INTERROGATE, read_interrogation},
    {".L", Kind::LIST_ROUTES, read_list},
    {".BL", Kind::LOCK, read_lock},
    {".BU", Kind::UNLOCK, read_lock},
    {".BI", Kind::INTERROGATE_LOCK, read_lock},
    {".#01", Kind::PING, read_no_more},
    {".#12", Kind::RELOAD, read_no_more},
    {".A", Kind::ACKNOWLEDGEMENT, read_no_more},
    {".E", Kind::ACKNOWLEDGEMENT, read_no_more},
};

// A number, or a range of them that runs up or down.
template <typename Visit>
void read_range(Scanner& in, TSrcDest highest, Visit visit) {
  TSrcDest number = in.Number(highest);
  const TSrcDest last = in.Accept("-") ? in.Number(highest) : number;
  if (!in.Ok()) return;
  visit(number);
  while (number != last) visit(number < last ? ++number : --number);
}

// The groups of a multi-take. The counts go on beyond the list's room, so that pairing is checked to the end.
class MultiTakeReader {
 public:
  MultiTakeReader(Scanner& in, TalvexTakeList& takes) : in_(in), takes_(takes) {}

  void ReadGroup() {
    ReadDestinations();
    in_.Expect(",");
    ReadSources();
    takes_.count = std::min(destinations_, TalvexTakeList::CAPACITY);
  }

 private:
  void ReadDestinations() {
    do {
      if (const u16 bits = in_.OptionalLevels(); bits != 0) level_bits_ = bits;
      in_.Require(level_bits_ != 0);
      read_range(in_, MAX_DESTS, [this](TSrcDest destination) { AddDestination(destination); });
    } while (in_.Accept("+"));
  }

  void ReadSources() {
    do {
      read_range(in_, MAX_ZMX_TOTAL_INPUTS, [this](TSrcDest source) { AddSource(source); });
    } while (in_.Accept("+"));
    in_.Require(sources_ <= destinations_);
    while (sources_ < destinations_) AddSource(last_source_);
  }

  void AddDestination(TSrcDest destination) {
    if (destinations_ < TalvexTakeList::CAPACITY) {
      takes_.destinations[destinations_] = destination;
      takes_.level_bits[destinations_] = level_bits_;
    }
    ++destinations_;
  }

  void AddSource(TSrcDest source) {
    if (sources_ < TalvexTakeList::CAPACITY) takes_.sources[sources_] = source;
    ++sources_;
    last_source_ = source;
  }

  Scanner& in_;
  TalvexTakeList& takes_;
  size_t destinations_ = 0;
  size_t sources_ = 0;
  u16 level_bits_ = 0;  // An entry without levels has those of the one before.
  TSrcDest last_source_ = 0;
};

}  // namespace

TalvexLevelText talvex_level_text(u16 level_bits) {
  TalvexLevelText text;
  for (size_t level = 0; level < TALVEX_LEVEL_LETTERS.size(); ++level) {
    if ((level_bits >> level & 1) != 0) text.Append(TALVEX_LEVEL_LETTERS[level]);
  }
  return text;
}

std::optional<TalvexRequest> parse_talvex_request(std::string_view line) {
  Scanner in(line);
  for (const Command& command : COMMANDS) {
    if (!in.Accept(command.start)) continue;
    const TalvexRequest request = command.read_rest(in, command.kind);
    if (in.Ok()) return request;
  }
  return std::nullopt;
}

bool parse_talvex_multi_take(std::string_view line, TalvexTakeList& takes) {
  Scanner in(line);
  in.Expect(".M");
  MultiTakeReader reader(in, takes);
  do {
    reader.ReadGroup();
  } while (in.Accept(","));
  in.Expect("\r");
  if (!in.Ok()) takes.count = 0;
  return in.Ok();
}

}  // namespace zmx
