/*
 * Keeps names, remaps and level masks in fixed arrays, where the type number picks the table of
 * sources or of destinations. IsSignal and IsLevel check type and index together before an array
 * is touched.
 */
#include "syscon/config/name_table.h"

namespace zmx {

void CNameTable::Clear() {
  for (TSrcDest index = 0; index < SC_MAX_DESTS; ++index) {
    for (auto& signals : signals_) signals[index] = {.name = {}, .remap = index, .levels = SC_ALL_LEVELS};
    reverse_source_remap_[index] = index;
  }
  level_names_.fill({});
  source_count_ = dest_count_ = level_count_ = 0;
}

const char* CNameTable::GetName(u32 type, u32 index) const {
  // The setters do not fold the alias like this, so they refuse it.
  if (type == NAME_SOURCE_ALIAS) type = NAME_SOURCE;
  if (IsSignal(type, index)) return signals_[type][index].name.c_str();
  return IsLevel(type, index) ? level_names_[index].c_str() : nullptr;
}

bool CNameTable::SetName(u32 type, u32 index, const char* text) {
  if (text == nullptr || !(IsSignal(type, index) || IsLevel(type, index))) return false;
  (type == NAME_LEVEL ? level_names_[index] : signals_[type][index].name).Assign(text);
  return true;
}

bool CNameTable::SetRemap(u32 type, u32 index, TSrcDest value) {
  if (!IsSignal(type, index)) return false;
  signals_[type][index].remap = value;
  // A value outside the source range is stored without a reverse entry. When two sources share a
  // value the later call wins: after 3 to 7 and 5 to 7, the reverse of 7 is 5.
  if (type == NAME_SOURCE && value < SC_MAX_SOURCES)
    reverse_source_remap_[value] = static_cast<TSrcDest>(index);
  return true;
}

bool CNameTable::SetLevelMask(u32 type, u32 index, TLevel levels) {
  if (!IsSignal(type, index)) return false;
  signals_[type][index].levels = levels;
  return true;
}

TSrcDest CNameTable::GetRemap(u32 type, u32 index) const {
  return IsSignal(type, index) ? signals_[type][index].remap : SC_NONE;
}

TSrcDest CNameTable::GetReverseSourceRemap(u32 type, u32 index) const {
  return type == NAME_SOURCE && index < SC_MAX_SOURCES ? reverse_source_remap_[index] : SC_NONE;
}

bool CNameTable::IsLevelAllowed(NameType type, u32 index, u32 level) const {
  // With three levels and a mask of binary 101, levels 0 and 2 are allowed and level 1 is not.
  return IsSignal(type, index) && level < level_count_ && (signals_[type][index].levels >> level & 1) != 0;
}

}  // namespace zmx
