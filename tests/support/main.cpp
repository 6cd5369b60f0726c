// Runs the tests, each with fresh firmware globals.
#include <gtest/gtest.h>

#include "tests/support/linked_firmware.h"

namespace {

class FreshFirmware : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override { zmx::test::reset_linked_firmware(); }
};

}  // namespace

// A power cut abandons threads, and with them whatever a test's own code held on their stacks. The firmware
// itself has no heap to leak.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer chose the name.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshFirmware);
  return RUN_ALL_TESTS();
}
