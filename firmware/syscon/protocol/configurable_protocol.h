// A protocol with a port's settings: what it serves and controls, how its peer's numbers are offset, and, for
// a router, the map to its physical inputs and outputs. They are set before the protocol starts.
#pragma once

#include "syscon/config/name_table.h"
#include "syscon/config/router_map.h"
#include "syscon/protocol/protocol.h"

namespace zmx {

// Crosspoints in the core's numbers or in a router's, at most one for each level.
class CrosspointGroups {
 public:
  // Joins the first group, if that is of the same crosspoint.
  void Add(TSrcDest source, TSrcDest destination, TLevel levels);

  const TScSalvo::Crosspoint* begin() const { return groups_.data(); }
  const TScSalvo::Crosspoint* end() const { return groups_.data() + size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::array<TScSalvo::Crosspoint, SC_MAX_LEVELS> groups_{};
  size_t size_ = 0;
};

class CConfigurableProtocol : public CProtocol {
 public:
  // The two destinations count from 1; 0 leaves that end open.
  void SetDestRange(u16 start, u16 end, TLevel levels);
  void SetControlling(bool controlling, TLevel levels);
  void SetOffsets(s32 source_offset, s32 destination_offset);
  void SetPeriodicRefresh(TScPortConfig::Periodic refresh) { PeriodicRefresh = refresh; }
  void SetPeriodicPoll(TScPortConfig::Periodic poll) { PeriodicPoll = poll; }
  void SetRouterMap(const CRouterMap* map) { map_ = map; }

  bool AllowUpdatesAsTakes = false;
  bool RefreshOnConnection = false;
  bool ProtocolCustom = false;  // Report the devices' status.
  bool AllowNoSource = false;

  TLevel GetValidLevels() const { return ValidLevels; }

  bool IsValidDestLevel(TSrcDest dest, u32 level) const override;
  bool IsValidDest(TSrcDest dest) const override { return dest >= ValidDestStart && dest <= ValidDestEnd; }
  bool IsControllingLevel(TSrcDest dest, u32 level) const override;
  bool IsControllingProtocol(TSrcDest /*dest*/) const override { return ControllingProtocol; }
  bool AllowUpdateAsTake(TSrcDest dest, u32 level) const override;
  bool AllowUpdateAsTakeDest(TSrcDest dest) const override {
    return AllowUpdatesAsTakes && IsValidDest(dest);
  }

  // Inwards, a number that leaves the range becomes one that every table refuses. Outwards it becomes
  // SC_NONE.
  TSrcDest MapDestIn(TSrcDest dest) const override;
  TSrcDest MapDestOut(TSrcDest dest) const override;
  TSrcDest MapSourceIn(TSrcDest source) const override;
  TSrcDest MapSourceOut(TSrcDest source) const override;

  // Through the router map, or the offsets without one. What has no counterpart is left out.
  CrosspointGroups RouterToXpts(TSrcDest input, TSrcDest output, TLevel router_levels) const;
  CrosspointGroups RouterToDests(TSrcDest output, TLevel router_levels) const;
  CrosspointGroups XptToRouter(TSrcDest source, TSrcDest dest, TLevel levels) const;
  CrosspointGroups DestToRouter(TSrcDest dest, TLevel levels) const;

  // By the peer's number.
  std::optional<ScName> ReadName(NameType type, bool display_set, TSrcDest index) const;
  bool WriteName(NameType type, bool display_set, TSrcDest index, const char* name);

 protected:
  using CProtocol::CProtocol;
  ~CConfigurableProtocol() = default;

  // Every setting goes back to its default.
  void Init(CProtocolManager* manager);

  // Goes round the valid range, though its first round begins at 0.
  TSrcDest NextPollDest();

  TSrcDest ValidDestStart = 0;
  TSrcDest ValidDestEnd = 0;
  TScPortConfig::Periodic PeriodicRefresh;
  TScPortConfig::Periodic PeriodicPoll;

 private:
  CNameTable& NameSet(bool display_set) const;
  TSrcDest MapIndexIn(NameType type, TSrcDest index) const;
  TSrcDest InputFor(TSrcDest source, TSrcDest dest, u32 level) const;

  TLevel ValidLevels = 0;
  bool ControllingProtocol = false;
  TLevel ControllingLevels = 0;
  s32 SourceOffset = 0;
  s32 DestinationOffset = 0;
  TSrcDest poll_cursor_ = 0;
  const CRouterMap* map_ = nullptr;
};

}  // namespace zmx
