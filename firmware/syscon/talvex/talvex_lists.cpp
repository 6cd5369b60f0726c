// The lists of the messages about many destinations: numbers and ranges, upwards or downwards, joined by "+".
#include "syscon/talvex/talvex_codec.h"
#include "syscon/talvex/talvex_fields.h"

namespace zmx {
namespace {

// Both ends belong to the range, and it may run downwards: 5-3 has size 3 and yields 5, 4, 3. The
// size is a u32 because 0-65535 holds 65536 numbers, one more than a u16 can count.
struct Range {
  u16 first;
  u16 last;

  u32 size() const { return std::max(first, last) - std::min(first, last) + 1u; }
  u16 operator[](u32 index) const { return static_cast<u16>(first <= last ? first + index : first - index); }
  bool Holds(u32 number) const { return number >= std::min(first, last) && number <= std::max(first, last); }
};

// Fills the caller's items in two passes that may alternate: destinations are appended at count_,
// and sources are then written into the items from paired_ on. paired_ never passes count_.
class ListReader {
 public:
  ListReader(std::span<TalvexItem> items, std::string_view list) : in(list), items_(items) {}

  Range ReadRange() {
    const u16 first = in.ParseDecimal();
    return {first, in.Take('-') ? in.ParseDecimal() : first};
  }

  // Letters hold for the items that follow too, so only the first must have any.
  void ReadLevels() {
    const std::optional<TLevel> letters = in.ParseLevels();
    in.Require(letters || count_ != 0);
    levels_ = letters.value_or(levels_);
  }

  // False when they did not all fit.
  bool AddDestinations(Range range) {
    // Items that fitted before the span filled up stay counted, so a caller may refuse the list or
    // keep the shortened one.
    for (u32 i = 0; i < range.size(); ++i) {
      if (count_ == items_.size()) return false;
      items_[count_++] = {.source = 0, .destination = range[i], .levels = levels_};
    }
    return true;
  }

  // A range may be longer than it need be, but must not begin after the last destination.
  void AddSources(Range range) {
    // Once every destination has its source, a further range is an error. SC_NONE + 1 is refused
    // because taking 1 from it later would turn a real number into "no source".
    in.Require(paired_ < count_ && !range.Holds(SC_NONE + 1));
    for (u32 i = 0; i < range.size() && paired_ < count_; ++i) items_[paired_++].source = range[i];
  }

  // Destinations 1-4 with sources 7+8 get 7, 8, 8, 8. Afterwards paired_ equals count_, so the
  // next group's sources begin at its own destinations.
  void RepeatLastSource() {
    for (; paired_ > 0 && paired_ < count_; ++paired_) items_[paired_].source = items_[paired_ - 1].source;
  }

  bool TakeSeparator() { return in.Ok() && (in.Take('+') || in.Take(',')); }

  // The result is a view of the caller's items, so the next list parsed into the same span
  // overwrites it.
  CTalvexCodec::Items Result(bool complete) const {
    return in.Ok() && complete ? std::optional(items_.first(count_)) : std::nullopt;
  }

  TalvexFields in;

 private:
  std::span<TalvexItem> items_;
  size_t count_ = 0;
  size_t paired_ = 0;
  TLevel levels_ = 0;
};

}  // namespace

CTalvexCodec::Items CTalvexCodec::ParseMultiTake(std::span<TalvexItem> items, std::string_view list) {
  ListReader reader(items, list);
  TalvexFields& in = reader.in;
  do {
    do {
      reader.ReadLevels();
      // A take list that overflows the items is refused whole, whereas the two interrogation lists
      // below are cut short and still answered.
      in.Require(reader.AddDestinations(reader.ReadRange()));
    } while (in.Ok() && in.Take('+'));
    in.Require(in.Take(','));
    do {
      reader.AddSources(reader.ReadRange());
    } while (in.Ok() && in.Take('+'));
    reader.RepeatLastSource();
  } while (in.Ok() && in.Take(','));
  return reader.Result(in.AtEnd());
}

CTalvexCodec::Items CTalvexCodec::ParseMultiInterrogate(std::span<TalvexItem> items, std::string_view list) {
  ListReader reader(items, list);
  do {
    reader.ReadLevels();
    if (!reader.AddDestinations(reader.ReadRange())) return reader.Result(true);
  } while (reader.TakeSeparator());
  return reader.Result(reader.in.AtEnd());
}

CTalvexCodec::Items CTalvexCodec::ParseMultiLock(std::span<TalvexItem> items, std::string_view list) {
  ListReader reader(items, list);
  do {
    const Range range = reader.ReadRange();
    // Zero is refused here because the loop that answers these items takes 1 from each destination
    // without testing it first.
    reader.in.Require(!range.Holds(0));
    if (!reader.AddDestinations(range)) return reader.Result(true);
  } while (reader.TakeSeparator());
  return reader.Result(reader.in.AtEnd());
}

}  // namespace zmx
