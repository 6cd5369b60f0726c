// Cards, paths and fans, handled through `zmx-sim ctl`.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

TEST(FrameHardware, CtlPullsCardsAndFansAndBreaksPaths) {
  // Two frames make 1152 the last output that is accepted; 1153 is refused below.
  const Simulator simulator("--controllers 1 --frames 2 --speed max");
  EXPECT_EQ(simulator.Ctl("output 12"), "1\n");
  EXPECT_EQ(simulator.Ctl("output 1152"), "none\n");

  // Manual main: an automatic output would leave its failed path before we could look.
  EXPECT_THAT(simulator.Shell(R"((printf '.SA19,1\r'; sleep 2) | nc -q0 $TOP 3737)").output,
              HasSubstr(".UA019,001\r"));

  // Output 12 is lost through the cards and output 19 through its path. Cards 1 and 144 are the
  // two ends of the range, and fan 10 is the last fan.
  for (const char* command : {"card 1 out", "card 144 out", "fan 10 out", "path 19 fail"})
    simulator.Ctl(command);
  EXPECT_THAT(simulator.Ctl("status"), EndsWith("\ncards out: 1 144\nfans out: 10\n"));
  EXPECT_EQ(simulator.Ctl("output 12"), "none\n");
  EXPECT_EQ(simulator.Ctl("output 19"), "none\n");

  // The wait gives the router time to see the repairs before the outputs are read again.
  for (const char* command : {"card 1 in", "card 144 in", "fan 10 in", "path 19 ok", "wait 5"})
    simulator.Ctl(command);
  EXPECT_EQ(simulator.Ctl("output 12"), "1\n");
  EXPECT_EQ(simulator.Ctl("output 19"), "1\n");

  for (const std::string bad : {"output 0", "output 1153", "card 145 out", "card 1 up", "fan 11 out"})
    EXPECT_NE(simulator.Shell("zmx-sim ctl " + bad).status, 0) << bad;
  // With nothing out, status leaves out both lines, which also shows that the refused commands
  // pulled nothing.
  EXPECT_THAT(simulator.Ctl("status"), Not(HasSubstr(" out:")));
}

}  // namespace
}  // namespace zmx::test
