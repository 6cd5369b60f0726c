// The PCI scan: which functions are entered, where their BARs go, and the bus behind a bridge.
#include <gtest/gtest.h>

#include <deque>

#include "sim/board/sii0680.h"
#include "storage/ata/mpc8250_pci.h"
#include "storage/ata/pci_bridge.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using Fake = sim::PciFunction;
constexpr u16 VENDOR = 0x1234;

class Pci : public testing::Test {
 protected:
  // The board's own controller is pulled out first, so the scan meets nothing but the fakes that a
  // test plugs in. Texts such as "added 1 devices" and the fixed BAR addresses depend on that.
  Pci() { bus.Unplug(sim::Sii0680::PLACE); }

  Fake& Plug(sim::PciBridge::Place place, u16 device, u8 header_type = 0) {
    Fake& function = fakes.emplace_back(VENDOR, device, header_type);
    bus.Plug(place, function);
    return function;
  }

  // The scan and the checks share one job, so the lookups run on the board after the scan has
  // filled its table.
  void Scan(const Board::Job& job) {
    board.Run([&] {
      mpc8250_pci_init();
      job();
    });
  }

  // Each text is looked for on its own, so the order of the texts among themselves is not checked.
  void ExpectPrinted(std::initializer_list<const char*> texts) {
    for (const char* text : texts) EXPECT_TRUE(board.console().Contains(text)) << text;
  }

  // A deque, because growing it at the end leaves references to earlier elements valid, and both
  // the bus and the tests hold such references. Declared before the board, the fakes are also
  // destroyed after it.
  std::deque<Fake> fakes;
  Board board;
  sim::PciBridge& bus = board.top().pci();
};

TEST_F(Pci, PlacesBarsLargestFirstAndOpensTheWindowsToThem) {
  Fake& fake = Plug({12}, 1);
  fake.AddBar(0, Fake::BAR_MEMORY, 0x1000);
  fake.AddBar(1, Fake::BAR_IO, 16);
  fake.AddBar(2, Fake::BAR_64_BIT | Fake::BAR_PREFETCHABLE, 0x100000);
  fake.AddBar(5, Fake::BAR_IO, 256);
  Scan([&] {
    const PciTag tag = pci_find_device(VENDOR, 1, 0).value();
    EXPECT_EQ(tag, PciTag(0, 0, 12, 0));
    // The 1 MB BAR goes first, at 0xE8500000, and the 4 KB one follows at 0xE8500000 + 0x100000.
    // I/O is placed likewise: 256 bytes at 0xE8108000, then 16 bytes at 0xE8108100. BAR 3 has no
    // address, being the upper half of the 64-bit BAR 2.
    EXPECT_EQ(pci_bar_address(tag, pci_bar(2)), 0xE8500000);
    EXPECT_EQ(pci_bar_address(tag, pci_bar(0)), 0xE8600000);
    EXPECT_EQ(pci_bar_address(tag, pci_bar(5)), 0xE8108000);
    EXPECT_EQ(pci_bar_address(tag, pci_bar(1)), 0xE8108100);
    EXPECT_EQ(pci_bar_address(tag, pci_bar(3)), std::nullopt);
    EXPECT_EQ(pci_intr_map(tag, PCI_PIN_INTA), 20);
  });
  // The device sees bus addresses. I/O counts from the window at 0xE8100000, so 0xE8108100 becomes
  // 0x8100, plus bit 0 for I/O. In 0xE850000C the low bits say 64-bit and prefetchable.
  for (const auto& [index, word] : {std::pair(1u, 0x8101u), {2, 0xE850000C}, {3, 0}})
    EXPECT_EQ(fake.ReadConfiguration(pci_bar(index)), word) << index;
  ExpectPrinted({"added 1 devices\n", "    bar 0x18: size=0x100000 type=64-bit mem prefetchable\n",
                 "POTAR0 = 0x00000000 POBAR0 = 0x000e8100 POCMR0 = 0xc00ffff0\n",
                 "PCIBR0=0xe8400001 PCIMSK0=0xffc00000\nPCIBR1=0xe8100001 PCIMSK1=0xffff0000\n",
                 "host bridge command=0x00000004\n", "PICMR1 = 0x60001fff\n", "device or BAR not found\n"});
}

TEST_F(Pci, EntersADeviceOnlyIfAllItsFunctionsFit) {
  constexpr u8 MULTI_FUNCTION = 0x80;
  Plug({1}, 1, MULTI_FUNCTION);
  Plug({.device = 1, .function = 3}, 1);
  // Only function 0 is plugged, yet the device is left out while seven single ones still get in
  // after it: a multi-function device needs room for all eight.
  Plug({2}, 2, MULTI_FUNCTION);
  for (unsigned device = 20; device < 28; ++device) Plug({device}, 3);
  Scan([] {
    // The last argument counts matches, not function numbers: match 1 is function 3, as the gap
    // between is skipped.
    EXPECT_EQ(pci_find_device(VENDOR, 1, 1), PciTag(0, 0, 1, 3));
    EXPECT_EQ(pci_find_device(VENDOR, 2, 0), std::nullopt);
    EXPECT_EQ(pci_find_device(VENDOR, 3, 6), PciTag(0, 0, 26, 0));
    EXPECT_EQ(pci_find_device(VENDOR, 3, 7), std::nullopt);
  });
}

TEST_F(Pci, StopsWhenTheAddressSpaceIsExhausted) {
  Plug({3}, 1).AddBar(0, Fake::BAR_MEMORY, 0x80000000);
  // The scan does not return here, so it runs without Scan, and the panic text is the result.
  EXPECT_NE(board.RunToPanic(mpc8250_pci_init).find("unable to allocate space for pci devices"),
            std::string::npos);
}

// Every probe of the empty slot 7 behind it ends in a master abort.
class FakeBridge final : public Fake {
 public:
  FakeBridge() : Fake(VENDOR, 0xB0, 1) { Define(0x18, 0x20000000, 0x00FFFFFF); }

  u32 ReadConfiguration(unsigned offset) override {
    return offset == 0x1C && aborted ? MASTER_ABORT : Fake::ReadConfiguration(offset);
  }
  void WriteConfiguration(unsigned offset, u32 value) override {
    // Status bits are cleared by writing a one to them, so the scan has to write the bit back
    // before it can trust the next probe.
    if (offset == 0x1C && (value & MASTER_ABORT) != 0) aborted = false;
    Fake::WriteConfiguration(offset, value);
  }

  // It answers with a plausible ID, so only the abort bit in the bridge tells the scan that nobody
  // is there.
  struct Absentee final : Fake {
    explicit Absentee(FakeBridge& owner) : Fake(VENDOR, 0xDEAD), bridge(owner) {}
    u32 ReadConfiguration(unsigned offset) override {
      bridge.aborted = true;
      return Fake::ReadConfiguration(offset);
    }
    FakeBridge& bridge;
  } absentee{*this};

  static constexpr u32 MASTER_ABORT = 0x20000000;
  bool aborted = false;
};

TEST_F(Pci, ScansBehindTheFirstBridgeOnly) {
  FakeBridge bridge;
  bus.Plug({4}, bridge);
  bus.Plug({.device = 7, .bus = 1}, bridge.absentee);
  Plug({.device = 9, .bus = 1}, 1).AddBar(0, Fake::BAR_IO, 16);
  Plug({5}, 0xB1, 1);
  Scan([] {
    EXPECT_EQ(pci_find_device(VENDOR, 0xDEAD, 0), std::nullopt);
    EXPECT_EQ(pci_bar_address(PciTag(0, 1, 9, 0), pci_bar(0)), 0xE8108000);
  });
  // From the low byte up: primary 0, secondary 1, subordinate 1, and the 0x20 that was there
  // before the scan.
  EXPECT_EQ(bridge.ReadConfiguration(0x18), 0x20010100u);
  EXPECT_EQ(board.console().Count("bridge0: initialise\n"), 1u);
  ExpectPrinted(
      {"00h (00b01234) 2-3:     00b0  Device ID\n", "18h (20000000) 3-3:       20  Secondary MLT\n",
       "pci1: primary 0, secondary 1, subordinate 1\n",
       "bridge secondary status 20000000 (master abort)\nclear MA: bridge secondary status 00000000\n",
       "pci1: pci-pci bridge on pci0 attached\n"});
}

TEST_F(Pci, ABridgeSizesAWindowForEachKindOfBar) {
  board.Run([] {
    PciFunction function{.id = 0,
                         .tag = {},
                         .bar_table = {{{0x10, PCI_IO_32, 256},
                                        {0x14, PCI_IO_16, 8},
                                        {0x18, PCI_MEMORY_32, 4096},
                                        {0x1C, PCI_PREFETCHABLE_32, 1 << 20},
                                        {0x20, PCI_MEMORY_64, 8192}}},
                         .bar_count = 5};
    // I/O needs 256 + 8 = 264 bytes and is rounded up to 512. The 64-bit BAR counts as
    // non-prefetchable: 8192 + 4096 = 12288, with the smaller one behind it at 0x2000.
    PciBridgeBus().AssignAddresses({&function, 1});
  });
  ExpectPrinted({"non-prefetchable memory size      4096 @       2000\n",
                 "bridge: io: 512 bytes, non: 12288 bytes, pre: 1048576 bytes\n"});
}

}  // namespace
}  // namespace zmx::test
