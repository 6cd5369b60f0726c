#include "tests/campaign/campaign.h"

#include <algorithm>

#include "tests/campaign/checks.h"
#include "tests/campaign/reads.h"

namespace zmx::test::campaign {
namespace {

constexpr Time START_LIMIT = 120s;

// Longer than any step of an output's move to its redundant path.
constexpr Time QUIET_PERIOD = 6s;

// The FTP server holds on to a client that has vanished for three minutes.
constexpr Time RECOVERY_LIMIT = 8min;
constexpr Time QUIET_LIMIT = 2min;

constexpr size_t CONSOLE_SHOWN = 600;

class Campaign {
 public:
  explicit Campaign(const Options& options) : options_(options), rig_(options.seed, options.master_mode) {
    rig_.ExpectPanic();  // The checks report it, and sooner.
  }

  Report Run() {
    Report report;
    try {
      rig_.Await("the frame to start", START_LIMIT, [this] { return rig_.Ready(); });
      for (Check(); rig_.now() < options_.length; Check()) {
        ++report.rounds;
        Storm();
      }
    } catch (const Violation& violation) {
      report.failure = Describe(violation);
    }
    report.elapsed = rig_.now();
    report.faults = faults_.counts();
    for (const Operator* user : crew_.takers) report.requests += user->requests();
    return report;
  }

 private:
  // Now and then some TCP clients are far busier than the rest.
  void Storm() {
    const Time duration = rig_.Between(5s, 50s);
    rig_.Note(text("a storm of ", time_text(duration)));
    for (Operator* user : crew_.takers) user->SetPace(rig_.Between(50ms, 1s));
    while (rig_.Chance(0.35)) rig_.OneOf(crew_.tcp).SetPace(5ms);
    faults_.Plan(duration);
    rig_.Pass(duration);
    for (Operator* user : crew_.takers) user->SetPace(sim::NEVER);
    rig_.Await("the faults and the uploads to end", RECOVERY_LIMIT, [this] { return faults_.AreOver(); });
  }

  void Check() {
    const auto quiet = [&](const TalvexOperator* user) { return user->IsQuiet(QUIET_PERIOD); };
    for (const TalvexOperator* user : crew_.talvex)
      rig_.Await(text(user->name(), " to answer and fall quiet"), QUIET_LIMIT, [&] { return quiet(user); });
    const auto settled = [&] {
      return rig_.Ready() && faults_.AreOver() && std::ranges::all_of(crew_.talvex, quiet);
    };
    rig_.Await("the cards to be polled and fall quiet", QUIET_LIMIT, settled);
    // A client may fall quiet while a request of its waits behind answers that its server still sends it;
    // read during the checks, it would change the tables that they compare. What never comes, the ledger
    // reports.
    if (!ledger_.AllRead()) {
      rig_.Note("a request is still on its way");
      if (rig_.Until(QUIET_LIMIT, [this] { return ledger_.AllRead(); }))
        rig_.Await("the cards to be polled and fall quiet again", QUIET_LIMIT, settled);
    }
    reads_.CheckHandedOn();
    ledger_.Open(checks_.CheckAll());

    rig_.Note("all is well");
    if (options_.journal != nullptr) *options_.journal << rig_.journal() << std::flush;
    rig_.ClearJournal();
  }

  std::string Describe(const Violation& violation) {
    std::string story =
        text("at ", time_text(rig_.now()), ": ", violation.what(), "\n--- this round ---\n", rig_.journal());
    for (const Slot slot : SLOTS) {
      const std::string& console = rig_.console(slot).history();
      story += text("--- ", sim::slot_name(slot), " console",
                    rig_.controller(slot).InControl() ? ", in control" : "", " ---\n",
                    console.substr(console.size() - std::min(console.size(), CONSOLE_SHOWN)), '\n');
    }
    return story;
  }

  const Options options_;
  Rig rig_;
  Ledger ledger_{rig_};
  Reads reads_{rig_, ledger_};
  Crew crew_{rig_, ledger_};
  Faults faults_{rig_, ledger_, crew_};
  Checks checks_{rig_, ledger_, reads_, crew_, faults_};
};

}  // namespace

Report run(const Options& options) { return std::make_unique<Campaign>(options)->Run(); }

}  // namespace zmx::test::campaign
