/*
 * Loads the simulated FPGA from an image in flash while chosen faults spoil a given number of
 * attempts. One test matches each fault with its result code and console message, then loads again
 * to show that nothing of the failure remains. The other runs the start-up sequence, where the
 * retries decide whether the master mode strap is believed. StartFlash comes first in both,
 * because the loader looks up its entry in the image.
 */
#include "router/flink/fpga_loader.h"

#include <gtest/gtest.h>

#include "board/card_state.h"
#include "sim/board/fpga_configuration.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

using Fault = sim::FpgaConfiguration::Fault;

TEST(FpgaLoader, SaysWhatWentWrongAndLoadsAtTheNextAttempt) {
  const struct {
    Fault fault;
    const char* entry;
    FpgaLoadResult result;
    const char* complaint;
  } cases[] = {
      {Fault::DEAF, "fpga", FPGA_PIN_TEST_FAILED, "FPGA init pin is hi, FPGA not responding to program"},
      {Fault::NONE, "other", FPGA_ENTRY_NOT_FOUND, "unable to locate other in the image file"},
      {Fault::INIT_DROPS, "fpga", FPGA_DONE_LOW, "FPGA init pin is low, FPGA programming failed"},
      {Fault::DONE_STAYS_LOW, "fpga", FPGA_DONE_LOW, "FPGA done pin is low, FPGA programming failed"},
      {Fault::NEVER_READY, "fpga", FPGA_NOT_READY, "Xilinx ready reg incorrect"},
  };
  Board board;
  board.Run(StartFlash);
  for (const auto& test : cases) {
    board.console().Clear();
    // Just one load is spoiled, so the second call below succeeds. In the Fault::NONE row the
    // unknown entry name is what fails.
    board.top().fpga_configuration().FailNextLoads(1, test.fault);
    board.Run([&] { EXPECT_EQ(fpga_load(test.entry), test.result) << test.complaint; });
    EXPECT_EQ(board.console().Count(test.complaint), 1u) << test.complaint;
    board.Run([&] { EXPECT_EQ(fpga_load("fpga"), FPGA_LOADED) << test.complaint; });
    EXPECT_TRUE(board.top().fpga().configured());
  }
}

// An FPGA that is not loaded reads 0, which is the strap of master mode.
TEST(FpgaLoader, TheStrapCountsOnlyIfOneOfThreeAttemptsSucceeds) {
  // Two failures leave the third attempt to succeed; three use up the attempts, and the board must
  // continue as a slave.
  for (const unsigned failures : {2, 3}) {
    Board board(one_controller({.options = {.master_mode = true}}));
    board.top().fpga_configuration().FailNextLoads(failures, Fault::DONE_STAYS_LOW);
    board.Run([] {
      StartFlash();
      fpga_start();
      decide_master_mode();
    });
    EXPECT_EQ(board.console().Count("FPGA load failure no. "), failures);
    EXPECT_TRUE(board.console().Contains(failures < 3 ? "FPGA load sucess" : "continuing in Slave mode"));
    EXPECT_EQ(master_mode, failures < 3);
  }
}

}  // namespace
}  // namespace zmx::test
