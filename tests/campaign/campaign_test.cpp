// A few short campaigns. Longer ones are for zmx-campaign.
#include "tests/campaign/campaign.h"

#include <gtest/gtest.h>

namespace zmx::test::campaign {
namespace {

using namespace std::chrono_literals;

struct Case {
  bool master_mode;
  sim::u64 seed;
};

// GoogleTest wants unique names of letters and digits: Case{true, 2} becomes "MasterSeed2".
std::string name_of(const testing::TestParamInfo<Case>& info) {
  return (info.param.master_mode ? "MasterSeed" : "SlaveSeed") + std::to_string(info.param.seed);
}

using Campaign = testing::TestWithParam<Case>;

// A broken promise comes back as text, not as an exception, so the message shows the journal and
// the consoles.
TEST_P(Campaign, TheFrameKeepsItsPromises) {
  const Report report = run({.seed = GetParam().seed, .master_mode = GetParam().master_mode, .length = 3min});
  EXPECT_TRUE(report.failure.empty()) << report.failure;
}

// Both modes run with the same two seeds, four campaigns in all.
INSTANTIATE_TEST_SUITE_P(Short, Campaign,
                         testing::Values(Case{false, 1}, Case{false, 2}, Case{true, 1}, Case{true, 2}),
                         name_of);

}  // namespace
}  // namespace zmx::test::campaign
