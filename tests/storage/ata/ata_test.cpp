// The compact flash over ATA: transfer modes, sectors, bad sectors, lost interrupts and busy cards.
#include <gtest/gtest.h>

#include "kernel/time_base.h"
#include "sim/board/sii0680.h"
#include "storage/ata/ata_identify.h"
#include "storage/ata/media.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

constexpr u32 SECTORS = 0x1020304;  // So that every address register matters.

sim::Bytes pattern(u32 sectors, u8 seed) {
  sim::Bytes bytes(sectors * 512);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(seed + i + i / 512);
  return bytes;
}

class Ata : public testing::Test {
 protected:
  Ata() { contents = sim::Store(size_t{SECTORS} * 512); }

  void Run(const Board::Job& job) {
    board.Run([&] {
      StartAta();
      job();
    });
  }

  void ExpectRoundTrip(u32 sector, u32 count) {
    const sim::Bytes data = pattern(count, ++seed);
    sim::Bytes read(data.size());
    EXPECT_EQ(media_write(&medium, sector, data.data(), count), static_cast<int>(count));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), &contents[size_t{sector} * 512]));
    EXPECT_EQ(media_read(&medium, sector, read.data(), count), static_cast<int>(count));
    EXPECT_TRUE(read == data);
  }

  void ExpectPrinted(std::initializer_list<const char*> texts) {
    for (const char* text : texts) EXPECT_TRUE(board.console().Contains(text)) << text;
  }

  Board board;
  sim::Store& contents = board.top().memories().compact_flash;
  sim::CompactFlash& card = board.top().compact_flash();
  media medium{.num_sec = SECTORS, .transport = 1};
  sim::Bytes buffer = pattern(4, 0);
  u8 seed = 0;
};

TEST_F(Ata, AgreesTheFastestPioModeWithTheCard) {
  Run([] {});
  EXPECT_EQ(card.transfer_mode(), 0x0C);
  const sim::Sii0680& controller = board.top().ata_controller();
  for (const auto& [offset, word] : {std::pair(0xE0u, 0x10C10000u),
                                     {0xE4, 0x10C110C1},
                                     {0xF4, 0x11},
                                     {0xA4, 0x328A328A},
                                     {0xB4, 0},
                                     {0x48, 0x00C00000}})
    EXPECT_EQ(controller.Word(offset), word) << offset;
  ExpectPrinted({"  0: 848ah 3fffh 0000h 0004h 0000h 0000h 0020h 0000h |..?.......... ..\n",
                 "serial number: CF000001\nfirmware revision: 1.0\nmodel number: ZMX SIMULATED CARD\n"
                 "max MULTIPLE sectors: 1\ncapabilities 49: 0x0200\ncapabilities 50: 0x0000\n"
                 "multiple sector: 0x0000\naddressable sectors: 16909060\ndma capability: 0x0007\n"
                 "pio modes: 0x0003\nminimum dma cycle: 120 ns\nrecommended dma cycle: 120 ns\n"
                 "minimum PIO cycle: 120 ns\nminimum PIO w/IORDY cycle: 120 ns\nqueue depth: 0\n"
                 "major version: 0x0000\n",
                 "command set enable 87: 0x0000\nhardware reset result: 0x0000\n",
                 "ata1: controller supports PIO mode 4\nata1: target supports PIO mode 4, DMA mode 2\n"
                 "ata1: using PIO mode 4\n"});
  EXPECT_FALSE(board.console().Contains("ata1: timeout"));
  EXPECT_FALSE(board.console().Contains("udma modes"));
}

TEST_F(Ata, MovesSectorsUnchanged) {
  Run([&] {
    board.console().Clear();
    ExpectRoundTrip(0, 1);
    ExpectRoundTrip(SECTORS - 3, 3);
    ExpectRoundTrip(0xFFFF, 256);
    ExpectRoundTrip(5000, 300);
  });
  EXPECT_EQ(board.console().text(), "");
}

TEST_F(Ata, ServesSeveralThreadsOfAnyPriority) {
  Run([] {});
  std::vector<std::shared_ptr<const bool>> done;
  for (const int priority : {14, 16, 25}) {
    const auto job = [this, priority] {
      for (u32 i = 0; i < 20; ++i) ExpectRoundTrip(priority * 100 + i, 2);
    };
    done.push_back(board.Spawn(job, priority));
  }
  EXPECT_TRUE(board.RunUntil([&] { return *done[0] && *done[1] && *done[2]; }, 5s));
}

TEST_F(Ata, ABadSectorFailsOnlyTheTransfersThatTouchIt) {
  card.SetBadSector(503);
  Run([&] {
    for (const u32 first : {500, 502, 503}) {  // It is the last, a middle and the first sector.
      EXPECT_EQ(media_read(&medium, first, buffer.data(), 4), -1) << first;
      ExpectRoundTrip(600, 2);
      EXPECT_EQ(media_write(&medium, first, buffer.data(), 4), -1) << first;
      ExpectRoundTrip(600, 2);
    }
  });
  ExpectPrinted(
      {"ata1: HPIOO0: STATUS=51 ERROR=40 ADDR=40 00 01 f4 COUNT=04\nan ioxpt error occurred 0 16465\n"});
}

TEST_F(Ata, ASmallCardThatRefusesItsModeStillWorks) {
  contents = sim::Store(1500 * 512);  // The last of the trial reads lie beyond its end.
  card.RefuseFeatures(true);
  Run([&] { ExpectRoundTrip(1499, 1); });
}

TEST_F(Ata, ALostInterruptOnlyCostsTime) {
  Run([&] {
    card.LoseInterrupts(2);
    ExpectRoundTrip(7, 1);
    const u32 start = tb_now_ms32();
    ExpectRoundTrip(7, 4);
    EXPECT_LT(tb_now_ms32() - start, 10u);
  });
  EXPECT_EQ(board.console().Count("ata1: timeout waiting for interrupt\n"), 2u);
}

TEST_F(Ata, ABusyCardTimesOutAndRecovers) {
  Run([&] {
    card.StickBusy(true);
    EXPECT_EQ(media_read(&medium, 0, buffer.data(), 1), -1);
    EXPECT_EQ(media_write(&medium, 0, buffer.data(), 1), -1);
    card.StickBusy(false);
    ExpectRoundTrip(0, 1);
  });
  EXPECT_EQ(board.console().Count("ata1: HI1: timeout 10000 us\n"), 2u);
}

TEST_F(Ata, AnswersOtherCommandsAtOnce) {
  Run([&] {
    sim::Bytes first(3), second(5);
    const std::array<std::span<u8>, 2> segments = {first, second};
    for (const u8 opcode : {u8{SCSI_READ_CAPACITY}, u8{0x12}}) {
      scb block(1, {opcode}, segments);
      EXPECT_EQ(ioxpt_submit(&block), 0);
      ioxpt_arm_wait(&block);
      EXPECT_EQ(ioxpt_wait(&block), 0);
      EXPECT_EQ(block.error, opcode == 0x12 ? SCB_UNRECOGNISED : 0);
      EXPECT_EQ(block.actual, opcode == 0x12 ? 0u : 8u);
    }
    EXPECT_EQ(first, (sim::Bytes{1, 2, 3}));
    EXPECT_EQ(second, (sim::Bytes{3, 0, 0, 2, 0}));
  });
}

TEST_F(Ata, AMissingTransportFailsAndLeavesTheGateOpen) {
  Run([&] {
    const media nowhere{.num_sec = 10, .transport = 9};
    EXPECT_EQ(media_read(&nowhere, 0, buffer.data(), 1), -1);
    ExpectRoundTrip(0, 1);
  });
}

TEST(AtaIdentity, GivesTheHighestModeOfEachKind) {
  const struct {
    u8 valid, pio, dma, ultra_dma;
    std::array<int, 3> modes;
  } cases[] = {{2, 3, 7, 0xFF, {4, 2, 6}}, {2, 1, 0x09, 0x07, {3, 0, 2}}, {0, 3, 0, 0, {0, -1, -1}}};
  for (const auto& test : cases) {
    std::array<u8, 512> answer{};
    answer[2 * 53] = test.valid;
    answer[2 * 64] = test.pio;
    answer[2 * 63] = test.dma;
    answer[2 * 88] = test.ultra_dma;
    const AtaModes modes = AtaIdentity(answer).modes();
    EXPECT_EQ((std::array{modes.pio, modes.dma, modes.ultra_dma}), test.modes);
  }
}

}  // namespace
}  // namespace zmx::test
