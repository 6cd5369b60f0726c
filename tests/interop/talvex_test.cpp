// The control ports against a real client.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

TEST(Netcat, TakesARouteThatSurvivesTheLossOfAController) {
  const Simulator simulator;
  EXPECT_EQ(simulator.Shell(R"((printf '.SV12,5\r'; sleep 1) | nc -q0 $TOP 3737)").output, ".UV012,005\r");
  EXPECT_EQ(simulator.Ctl("output 12"), "5\n");

  simulator.Ctl("speed max");
  simulator.Ctl("power top off");
  simulator.Ctl("wait 13");
  EXPECT_THAT(simulator.Ctl("status"), testing::HasSubstr("bottom: in control"));
  simulator.Ctl("speed 1");
  // Tallies that the new controller sends to every client may come before the answer.
  EXPECT_THAT(simulator.Shell(R"((printf '.IV12\r'; sleep 1) | nc -q0 $BOTTOM 3738)").output,
              testing::HasSubstr(".AV012,005\r"));
}

TEST(Netcat, DrivesTheSystemControllerInMasterMode) {
  const Simulator simulator("--mode master --controllers 1");
  simulator.Ctl("wait 3");
  EXPECT_EQ(
      simulator.Shell(R"((printf '.&SYSTEMTYPE\r.RT5\r.SV12,5\r'; sleep 1) | nc -q0 $TOP 10025)").output,
      ".&SYSTEMTYPE,ZMX-SC\r.RAT005,SERVER 1\r.UV012,005\r");
  EXPECT_EQ(simulator.Ctl("output 12"), "5\n");
  EXPECT_EQ(simulator.Shell(R"((printf '.IV12\r'; sleep 1) | nc -q0 $TOP 4003)").output, ".AV012,005\r");
}

}  // namespace
}  // namespace zmx::test
