/*
 * Turns a key of a names or panel file into a call on a name table. Select remembers the index of
 * the source, destination or level object, and Apply looks the key up in KEYS and runs its handler
 * with that selection. The index is not checked here: the table's setters refuse a bad one, and
 * Apply then returns false.
 */
#include "syscon/config/name_keys.h"

namespace zmx {
namespace {

constexpr int PLAIN_TEXT_MARKS = 5;

using S = const NameSelection&;
using V = KvmlValue;

constexpr Named<u32 NameSelection::*> OBJECTS[] = {
    {"Source", &NameSelection::source},    {"Src", &NameSelection::source},
    {"Destination", &NameSelection::dest}, {"Dst", &NameSelection::dest},
    {"Level", &NameSelection::level},
};

bool source_name(S s, V v) { return s.table->SetName(NAME_SOURCE, s.source, v.Text()); }
bool dest_name(S s, V v) { return s.table->SetName(NAME_DESTINATION, s.dest, v.Text()); }
bool level_name(S s, V v) { return s.table->SetName(NAME_LEVEL, s.level, v.Text()); }

TLevel levels(V v) { return levels_from_letters(v.Text()); }
// Only a value whose flag is set is turned into an index; otherwise SC_NONE is stored.
TSrcDest remap(V v) { return v.Flag() ? v.WordIndex() : SC_NONE; }

// The setter is a template argument, so each count key gets a plain function that fits KEYS. A
// count that the table had to limit still returns true.
template <void (CNameTable::*SET_COUNT)(u32)>
bool count(S s, V v) {
  (s.table->*SET_COUNT)(v.Count());
  return true;
}

constexpr Named<bool (*)(S, V)> KEYS[] = {
    {"numSources", count<&CNameTable::SetSourceCount>},
    {"numDestinations", count<&CNameTable::SetDestCount>},
    {"numLevels", count<&CNameTable::SetLevelCount>},
    {"sourceName", source_name},
    {"sN", source_name},
    {"destinationName", dest_name},
    {"dN", dest_name},
    {"lvlName", level_name},
    {"lN", level_name},
    {"sLevels", [](S s, V v) { return s.table->SetLevelMask(NAME_SOURCE, s.source, levels(v)); }},
    {"dLevels", [](S s, V v) { return s.table->SetLevelMask(NAME_DESTINATION, s.dest, levels(v)); }},
    {"sRm", [](S s, V v) { return s.table->SetRemap(NAME_SOURCE, s.source, remap(v)); }},
    {"dRm", [](S s, V v) { return s.table->SetRemap(NAME_DESTINATION, s.dest, remap(v)); }},
};

}  // namespace

// The first character that is no mark is consumed as well, so a refused stream no longer stands at
// its start.
bool take_plain_text_marks(CStreamBuf& stream) {
  for (int i = 0; i < PLAIN_TEXT_MARKS; ++i)
    if (stream.sbumpc() != '#') return false;
  return true;
}

void NameSelection::Select(std::string_view object_type, KvmlValue argument) {
  if (const auto index = value_named(OBJECTS, object_type)) this->*index = argument.Index();
}

bool NameSelection::Apply(std::string_view key, KvmlValue value) const {
  const auto store = value_named(KEYS, key);
  return store != nullptr && table != nullptr && store(*this, value);
}

}  // namespace zmx
