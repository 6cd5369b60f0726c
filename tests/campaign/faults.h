// What goes wrong in a storm. Every fault ends by itself, except that a failed path stays so until the next
// storm: the checks then see whether its output has moved.
#pragma once

#include <set>

#include "tests/campaign/crew.h"

namespace zmx::test::campaign {

using FaultCounts = std::map<std::string, unsigned>;

class Faults final : public Actor {
 public:
  Faults(Rig& rig, Ledger& ledger, Crew& crew);

  // Puts a storm's faults on the agenda. At most one of the controllers loses power in it.
  void Plan(Time duration);

  // All have ended, and the frame has had the time that it may take to get over them.
  bool AreOver() const;

  const FaultCounts& counts() const { return counts_; }
  const std::set<int>& failed_paths() const { return failed_paths_; }
  unsigned power_cuts(Slot slot) const { return power_cuts_[static_cast<size_t>(slot)]; }

  void Poll() override;

 private:
  // Each returns what it did; nothing when it cannot be done now.
  using Detail = std::optional<std::string>;
  struct Kind {
    const char* name;
    Detail (Faults::*inject)();
    int weight;
  };
  static const Kind POWER_CUTS[];
  static const Kind HANDOVER;
  static const Kind OTHER_FAULTS[];

  void Inject(std::span<const Kind> kinds);
  void Allow(Time recovery) { recovered_at_ = std::max(recovered_at_, rig_.now() + recovery); }
  std::string Lasting(Time longest, std::function<void()> end, Time* chosen = nullptr);
  void AllowFreshStart(Time delay);

  Detail CutPower();
  Detail CutPowerInTake();
  Detail CutPowerInUpload();
  bool ClaimVictim();
  void RestorePower();
  void ExcuseLostWithPower(Slot slot);
  void AwaitStart();
  Detail HandOver();

  Detail PullCard();
  Detail PullFan();
  Detail FailPath();
  Detail GarbleReplies();
  Detail GarbleSerialLine();
  Detail SpoilPackets();
  TcpOperator::Parting RandomParting();
  Detail StallClient();
  Detail DropClient();
  Detail UploadFile();
  Detail UploadConfiguration();
  Detail Reload();

  Rig& rig_;
  Ledger& ledger_;
  Crew& crew_;
  FaultCounts counts_;
  std::set<int> failed_paths_;
  std::vector<ConsoleWatch> activations_;
  std::vector<ConsoleWatch> serial_starts_;
  std::vector<ConsoleWatch> syncs_;
  Time recovered_at_{};
  Time fresh_start_until_{};  // When the latest hundred polls may be done.
  Time garbled_until_{};      // Of the cards' replies.

  enum class Power { ON, DOOMED, OFF };
  sim::Controller* victim_ = nullptr;
  Power power_ = Power::ON;
  bool cut_at_next_take_ = false;
  // Has power again, and has yet to take its partner's table.
  struct Start {
    Slot slot;
    Time powered_on;
    bool reading;  // Its serial ports.
  };
  std::optional<Start> starting_;
  std::array<unsigned, std::size(SLOTS)> power_cuts_{};
};

}  // namespace zmx::test::campaign
