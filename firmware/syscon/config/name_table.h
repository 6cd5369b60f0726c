// One set of names for the core's sources, destinations and levels, with the remaps and level masks that a
// panel applies to them. It has no lock of its own. Indexes out of range are ignored.
#pragma once

#include <array>

#include "base/bounded_string.h"
#include "base/intrusive_list.h"
#include "syscon/core_types.h"

namespace zmx {

// Peers send these numbers, so any other must be expected too.
enum NameType : u32 {
  NAME_SOURCE,
  NAME_DESTINATION,
  NAME_LEVEL,
  NAME_SOURCE_ALIAS,  // Reads as a source's name, and cannot be written.
};

inline constexpr size_t SC_NAME_LENGTH = 10;
using ScName = BoundedString<SC_NAME_LENGTH>;

// Means nothing until `Clear`.
class CNameTable : public TIntrusiveNode<> {
 public:
  // No names, no remapping, full masks, and counts of 0.
  void Clear();

  // Null when there is no such thing; empty when it has no name.
  const char* GetName(u32 type, u32 index) const;

  // The setters return whether there is such a thing. A long name is cut.
  bool SetName(u32 type, u32 index, const char* text);
  bool SetRemap(u32 type, u32 index, TSrcDest value);
  bool SetLevelMask(u32 type, u32 index, TLevel levels);

  // SC_NONE when there is no such thing. Only sources can be mapped back.
  TSrcDest GetRemap(u32 type, u32 index) const;
  TSrcDest GetReverseSourceRemap(u32 type, u32 index) const;

  // No level is allowed until the level count has been set.
  bool IsSourceLevelAllowed(u32 source, u32 level) const {
    return IsLevelAllowed(NAME_SOURCE, source, level);
  }
  bool IsDestLevelAllowed(u32 dest, u32 level) const { return IsLevelAllowed(NAME_DESTINATION, dest, level); }

  // Each is limited to the size of its table.
  void SetSourceCount(u32 count) { source_count_ = std::min(count, SC_MAX_SOURCES); }
  void SetDestCount(u32 count) { dest_count_ = std::min(count, SC_MAX_DESTS); }
  void SetLevelCount(u32 count) { level_count_ = std::min(count, SC_MAX_LEVELS); }
  u32 GetSourceCount() const { return source_count_; }
  u32 GetDestCount() const { return dest_count_; }
  u32 GetLevelCount() const { return level_count_; }

 private:
  static_assert(SC_MAX_SOURCES == SC_MAX_DESTS, "One kind of table serves both.");

  struct Signal {
    ScName name;
    TSrcDest remap = 0;
    TLevel levels = 0;
  };

  static constexpr bool IsSignal(u32 type, u32 index) {
    return type <= NAME_DESTINATION && index < SC_MAX_DESTS;
  }
  static constexpr bool IsLevel(u32 type, u32 index) { return type == NAME_LEVEL && index < SC_MAX_LEVELS; }
  bool IsLevelAllowed(NameType type, u32 index, u32 level) const;

  std::array<std::array<Signal, SC_MAX_DESTS>, 2> signals_{};  // By type.
  std::array<TSrcDest, SC_MAX_SOURCES> reverse_source_remap_{};
  std::array<ScName, SC_MAX_LEVELS> level_names_{};
  u32 source_count_ = 0;
  u32 dest_count_ = 0;
  u32 level_count_ = 0;
};

}  // namespace zmx
