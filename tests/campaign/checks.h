// The promises that the frame must keep. Each check throws a Violation.
#pragma once

#include "tests/campaign/faults.h"
#include "tests/campaign/tallies.h"

namespace zmx::test::campaign {

class Checks final : public Actor {
 public:
  Checks(Rig& rig, Ledger& ledger, Reads& reads, Crew& crew, const Faults& faults);

  // What must hold at every moment: no panic or restart, never two in control, no locked output moved, and
  // every tally right.
  void Poll() override;

  // What must hold after a quiet period. The first call notes the settings and the pools as they should be.
  // Returns the route table.
  Table CheckAll();

 private:
  using Pools = std::map<std::string, size_t>;
  Pools PoolsInUse();

  void CheckRunning(Slot slot);
  void CheckControl();
  Table CheckTables();
  void CheckSame(std::string_view holder, const Table& found, const Table& table) const;
  void CheckCards(const Table& table);
  void CheckRouteMemory(Slot slot, const Table& table);
  void CheckSettings(Slot slot);
  void CheckPools();
  std::string LeftoverConnections();

  Rig& rig_;
  Ledger& ledger_;
  Crew& crew_;
  const Faults& faults_;
  TallyCheck tallies_;
  std::vector<ConsoleWatch> panics_;
  std::array<sim::Bytes, std::size(SLOTS)> flash_;
  Pools pools_;
  std::set<std::string> first_connections_;
  bool first_ = true;
};

}  // namespace zmx::test::campaign
