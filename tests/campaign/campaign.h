// A campaign of faults against the default frame, in rounds: a storm of takes, locks and faults, a quiet
// period, and the checks. The seed and the mode decide everything, so a longer campaign begins as a shorter
// one does, and a failure can be replayed.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include "sim/engine/types.h"

namespace zmx::test::campaign {

struct Options {
  sim::u64 seed = 1;
  bool master_mode = false;
  sim::Time length{};  // Simulated. The round that is under way by then is finished.
  std::ostream* journal = nullptr;
};

struct Report {
  sim::Time elapsed{};
  unsigned rounds = 0;
  unsigned requests = 0;
  std::map<std::string, unsigned> faults;
  std::string failure;  // The broken promise, what led to it, and the consoles. Empty when all were kept.
};

// The linked firmware must not be in use.
Report run(const Options& options);

}  // namespace zmx::test::campaign
