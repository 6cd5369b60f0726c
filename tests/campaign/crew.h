// Everybody who is connected to the frame during a campaign.
#pragma once

#include <deque>

#include "tests/campaign/file_clerk.h"
#include "tests/campaign/operators.h"

namespace zmx::test::campaign {

struct Crew : sim::Pinned {
  Crew(Rig& rig, Ledger& ledger);

  FileClerk& clerk(Slot slot) { return clerks[static_cast<size_t>(slot)]; }

  std::deque<TcpOperator> tcp;
  std::deque<SerialOperator> serial;
  std::deque<TlinkOperator> tlink;
  std::deque<FileClerk> clerks;

  std::vector<TalvexOperator*> talvex;  // Those on TCP and on serial lines.
  std::vector<Operator*> takers;
};

}  // namespace zmx::test::campaign
