// The lines that name many destinations: ".MV1-3+A7,5+6,V9,1", ".IV1-8,12" and ".BI1-8+12".
#include "syscon/talvex/talvex_codec.h"
#include "syscon/talvex/talvex_cursor.h"

namespace zmx {
namespace {

// Runs upward or downward. A single number is a range too.
struct NumberRange {
  u16 first;
  u16 last;

  size_t size() const { return size_t{1} + std::max(first, last) - std::min(first, last); }
  u16 operator[](size_t n) const { return static_cast<u16>(first <= last ? first + n : first - n); }
};

class ListParser {
 public:
  ListParser(std::span<TalvexRoute> items, std::string_view line, std::string_view command)
      : items_(items), in_(line) {
    for (const char character : command) in_.Expect(character);
  }

  CTalvexCodec::List Takes() {
    do {
      const size_t group = count_;
      do {
        ParseLevelsAndDestinations();
      } while (in_.Accept('+'));
      in_.Expect(',');
      ParseSources(items_.first(count_).subspan(group));
    } while (in_.Accept(','));
    return Finish();
  }

  CTalvexCodec::List Interrogates() {
    do {
      ParseLevelsAndDestinations();
    } while (AcceptSeparator());
    return Finish();
  }

  CTalvexCodec::List Locks() {
    do {
      const NumberRange range = ParseRange();
      in_.Require(range.first != 0 && range.last != 0);
      AddDestinations(range);
    } while (AcceptSeparator());
    return Finish();
  }

 private:
  bool AcceptSeparator() { return in_.Accept('+') || in_.Accept(','); }

  NumberRange ParseRange() {
    const u16 first = in_.ParseDecimal();
    return {first, in_.Accept('-') ? in_.ParseDecimal() : first};
  }

  // Letters hold for the items after them too, until there are new ones.
  void ParseLevelsAndDestinations() {
    in_.Require(in_.AtLevel() || count_ != 0);
    if (in_.AtLevel()) levels_ = in_.ParseLevels();
    AddDestinations(ParseRange());
  }

  void AddDestinations(NumberRange range) {
    in_.Require(range.size() <= items_.size() - count_);
    if (!in_.Ok()) return;
    for (size_t n = 0; n < range.size(); ++n) items_[count_++] = {.destination = range[n], .levels = levels_};
  }

  // A range stops at the group's last destination, and the last source serves those that are left over.
  void ParseSources(std::span<TalvexRoute> waiting) {
    TSrcDest last = 0;
    do {
      in_.Require(!waiting.empty());
      const NumberRange range = ParseRange();
      const size_t paired = std::min(range.size(), waiting.size());
      for (size_t n = 0; n < paired; ++n) waiting[n].source = range[n];
      waiting = waiting.subspan(paired);
      last = range.last;
    } while (in_.Accept('+'));
    for (TalvexRoute& item : waiting) item.source = last;
  }

  CTalvexCodec::List Finish() const {
    if (!in_.Ok() || !in_.AtEnd()) return std::nullopt;
    return items_.first(count_);
  }

  std::span<TalvexRoute> items_;
  TalvexCursor in_;
  size_t count_ = 0;
  TLevel levels_ = 0;
};

}  // namespace

CTalvexCodec::List CTalvexCodec::ParseMultiTake(std::span<TalvexRoute> items, std::string_view line) {
  return ListParser(items, line, ".M").Takes();
}

CTalvexCodec::List CTalvexCodec::ParseMultiInterrogate(std::span<TalvexRoute> items, std::string_view line) {
  return ListParser(items, line, ".I").Interrogates();
}

CTalvexCodec::List CTalvexCodec::ParseMultiLock(std::span<TalvexRoute> items, std::string_view line) {
  return ListParser(items, line, ".BI").Locks();
}

}  // namespace zmx
