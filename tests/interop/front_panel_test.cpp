// The front panel, worked with `zmx-sim ctl` and read from the console log: the service jumper at a reset.
#include <gtest/gtest.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(FrontPanel, IsWorkedAndSeenFromTheCommandLine) {
  const Simulator simulator("--upgrade --controllers 1 --speed max");
  const auto log = [&] { return simulator.Shell("cat frame-state/top/console.log").output; };
  EXPECT_TRUE(Has(simulator.Ctl("status"), " rear-link rear-1000"));
  EXPECT_FALSE(Has(log(), "clearing hi nv cfg area..."));

  simulator.Ctl("jumper top on");
  simulator.Ctl("press top reset 2.6");
  simulator.Ctl("wait 10");
  EXPECT_TRUE(Has(log(), "Resetting Control Card..."));
  EXPECT_TRUE(Has(log(), "clearing hi nv cfg area..."));

  EXPECT_NE(simulator.Shell("zmx-sim ctl press top power 1").status, 0);
}

}  // namespace
}  // namespace zmx::test
