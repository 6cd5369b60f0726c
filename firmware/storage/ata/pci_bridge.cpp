/*
 * Runs the bus behind a PCI-to-PCI bridge, using the parent bus for every configuration access.
 * When the parent's scan meets a bridge, it is dumped register by register, given its bus numbers,
 * and its secondary bus is scanned before the parent's scan goes on. What is found lands in the
 * same function table as the parent's functions. Master aborts behind the bridge are read from,
 * and cleared in, its secondary status.
 */
#include "storage/ata/pci_bridge.h"

#include "kernel/print.h"

namespace zmx {
namespace {

constexpr u32 BRIDGE_NUMBER = 0;
constexpr u32 CONFIGURATION_SIZE = 256;

constexpr u32 BUS_NUMBERS = 0x18;
constexpr u32 SECONDARY_LATENCY_BITS = 0xFF000000;

constexpr u32 SECONDARY_STATUS = 0x1C;  // In the upper half; the lower holds the I/O window.
constexpr u32 IO_WINDOW_BITS = 0x0000FFFF;
constexpr u32 MASTER_ABORT = 0x2000'0000;  // Cleared by writing it.

// Part of a 32-bit register. Bytes count from the low end and both ends are included, so {0x18, 1,
// 1} is bits 8 to 15 of register 0x18.
struct Field {
  u8 offset;
  u8 first_byte;
  u8 last_byte;
  const char* name;
};

// Each offset must be a multiple of 4, because whole registers are read; the byte range then picks
// out the part.
constexpr Field FIELDS[] = {
    {0x00, 0, 1, "Vendor ID"},
    {0x00, 2, 3, "Device ID"},
    {0x04, 0, 1, "Primary Command"},
    {0x04, 2, 3, "Primary Status"},
    {0x08, 0, 0, "RevID"},
    {0x08, 1, 3, "Class Code"},
    {0x0C, 0, 0, "Primary CLS"},
    {0x0C, 1, 1, "Primary MLT"},
    {0x0C, 2, 2, "Header Type"},
    {0x0C, 3, 3, "(reserved)"},
    {0x10, 0, 3, "Reserved"},
    {0x14, 0, 3, "Reserved"},
    {0x18, 0, 0, "Primary Bus Number"},
    {0x18, 1, 1, "Secondary Bus Number"},
    {0x18, 2, 2, "Subordinate Bus Number"},
    {0x18, 3, 3, "Secondary MLT"},
    {0x1C, 0, 0, "IO Base"},
    {0x1C, 1, 1, "IO Limit"},
    {0x1C, 2, 3, "Secondary Status"},
    {0x20, 0, 1, "Non-prefetchable Memory Base Address"},
    {0x20, 2, 3, "Non-prefetchable Memory Limit Address"},
    {0x24, 0, 1, "Prefetchable Memory Base Address"},
    {0x24, 2, 3, "Prefetchable Memory Limit Address"},
    {0x28, 0, 3, "Prefetchable Memory Base Address Upper 32 Bits"},
    {0x2C, 0, 3, "Prefetchable Memory Limit Address Upper 32 Bits"},
    {0x30, 0, 1, "IO Base Upper 16"},
    {0x30, 2, 3, "IO Limit Upper 16"},
    {0x34, 0, 0, "Capabilities Pointer"},
    {0x34, 1, 3, "Reserved"},
    {0x38, 0, 3, "Reserved"},
    {0x3C, 0, 0, "Reserver"},
    {0x3C, 1, 1, "Interrupt Pin"},
    {0x3C, 2, 3, "Bridge Control"},
    {0x40, 0, 0, "Reserved"},
    {0x40, 1, 2, "Arbiter Control/Status"},
    {0x40, 3, 3, "Bridge Control 0"},
    {0x44, 0, 1, "Bridge Control 1"},
    {0x44, 2, 3, "Bridge Control 2"},
    {0x48, 0, 3, "Bridge Status"},
    {0x4C, 0, 1, "Bridge Control 3"},
    {0x4C, 2, 3, "Serial Prom Data"},
    {0x50, 0, 1, "Multi-Transaction Timer"},
    {0x50, 2, 3, "Prefetch Policy"},
    {0x54, 0, 1, "P_SERR# Assertion Control"},
    {0x54, 2, 2, "Pre-boot State"},
    {0x54, 3, 3, "Misc. Pin Status"},
    {0x58, 0, 3, "Reserved"},
    {0x5C, 0, 1, "Secondary IDSEL"},
    {0x5C, 2, 3, "Secondary IDSEL Function 0 Enable"},
    {0x60, 0, 3, "Reserved"},
    {0x64, 0, 1, "Reserved"},
    {0x64, 2, 3, "GPIO Pin Configuration"},
    {0x68, 0, 0, "GPIO W1TT Data"},
    {0x68, 1, 1, "GPIO Pin Status"},
    {0x68, 2, 3, "Reserved"},
    {0x6C, 0, 3, "Opaque Memory Base and Limit"},
    {0x70, 0, 3, "Opaque Memory Base Upper 32 Bits"},
    {0x74, 0, 3, "Opaque Memory Limit Upper 32 Bits"},
};

PciBridgeBus bridge_bus;

void print_field(const Field& field, u32 word) {
  printf("%02xh (%08x) %u-%u: ", field.offset, word, field.first_byte, field.last_byte);
  // For bytes 2-3 of 0x22A0F101 this gives 0x22A0. The masks below drop any higher bytes, and the
  // padding makes each value ten columns wide so that the names line up.
  const u32 value = word >> 8 * field.first_byte;
  switch (field.last_byte - field.first_byte + 1) {
    case 1:
      printf("      %02x  ", value & 0xFF);
      break;
    case 2:
      printf("    %04x  ", value & 0xFFFF);
      break;
    case 3:
      printf("  %06x  ", value & 0xFFFFFF);
      break;
    default:
      printf("%08x  ", value);
  }
  puts(field.name);
}

void print_placement(const PciBar& bar, u64 address) {
  if (bar.kind == PCI_IO_16) {
    printf("io16 size %5qu @ %10qx\n", bar.size, address);
  } else if (bar.kind == PCI_IO_32) {
    printf("io32 size %9qu @ %10qx\n", bar.size, address);
  } else if (bar.IsPrefetchable()) {
    printf("prefetchable memory size %9qu @ %10qx\n", bar.size, address);
  } else {
    printf("non-prefetchable memory size %9qu @ %10qx\n", bar.size, address);
  }
}

}  // namespace

void PciBridgeBus::Attach(PciBus* parent, PciTag bridge) {
  // Set before anything else: the accesses below go through the parent, and `attached()` must
  // already hold during the scan, so that a bridge found behind this one is turned away instead of
  // attached over it.
  parent_ = parent;
  bridge_ = bridge;
  // Tags made for this bus carry the parent's controller number, so later accesses by tag reach
  // the same host bridge.
  controller = parent->controller;
  number = static_cast<u8>(parent->number + 1);
  TakeNextName();
  printf("%s: pci-pci bridge on %s\n", name.c_str(), parent->name.c_str());
  // Has to come before the scan, as a bridge passes on configuration cycles only for bus numbers
  // in its secondary to subordinate range.
  WriteBusNumbers();
  pci_scan_bus(this);
  printf("%s: pci-pci bridge on %s attached\n", name.c_str(), parent->name.c_str());
}

// No second bridge is ever attached, so its own bus is also the last one behind it.
void PciBridgeBus::WriteBusNumbers() {
  printf("%s: primary %d, secondary %d, subordinate %d\n", name.c_str(), parent_->number, number, number);
  // The latency timer shares the register with the three bus numbers, so it is carried over. With
  // latency 0x40, parent bus 0 and this bus 1, the word written is 0x40010100.
  const u32 latency = parent_->ConfigRead(bridge_, BUS_NUMBERS) & SECONDARY_LATENCY_BITS;
  parent_->ConfigWrite(bridge_, BUS_NUMBERS,
                       latency | u32{number} << 16 | u32{number} << 8 | parent_->number);
}

// The tag already names the bus it is meant for, so it goes to the parent unchanged. Each access
// is printed, which makes a scan of this bus long on the console.
u32 PciBridgeBus::ConfigRead(PciTag tag, u32 offset) {
  const u32 value = parent_->ConfigRead(tag, offset);
  printf("bridge config read tag=%08x reg=%02x value=%08x\n", tag.value(), offset, value);
  return value;
}

void PciBridgeBus::ConfigWrite(PciTag tag, u32 offset, u32 value) {
  printf("bridge config write tag=%08x reg=%02x value=%08x\n", tag.value(), offset, value);
  parent_->ConfigWrite(tag, offset, value);
}

// Asks the parent directly, since the register belongs to the bridge itself, and so adds no access
// trace. It changes nothing; a seen abort stays set until `ClearMasterAbort`.
bool PciBridgeBus::ReportSecondaryStatus(const char* prefix) {
  const u32 status = parent_->ConfigRead(bridge_, SECONDARY_STATUS);
  const bool aborted = (status & MASTER_ABORT) != 0;
  printf("%sbridge secondary status %08x%s\n", prefix, status, aborted ? " (master abort)" : "");
  return aborted;
}

bool PciBridgeBus::MasterAbortSeen() { return ReportSecondaryStatus(""); }

void PciBridgeBus::ClearMasterAbort() {
  // The I/O window must be written back with the status, or clearing the abort would close or move
  // it. From 0x2280F101 the write is 0x2000F101; status bits written as 0 keep their state.
  const u32 io_window = parent_->ConfigRead(bridge_, SECONDARY_STATUS) & IO_WINDOW_BITS;
  parent_->ConfigWrite(bridge_, SECONDARY_STATUS, MASTER_ABORT | io_window);
  ReportSecondaryStatus("clear MA: ");
}

void PciBridgeBus::AssignAddresses(std::span<PciFunction> functions) {
  puts("assign addresses for bridge device");
  // Those that decode 16 bits need the low addresses.
  const u64 io16 = pci_place_bars(functions, 0, [](const PciBar& bar) { return bar.kind == PCI_IO_16; });
  // Goes on where the 16-bit ones ended, as both kinds share the I/O window; its end therefore
  // covers both.
  const u64 io = pci_place_bars(functions, io16, [](const PciBar& bar) { return bar.kind == PCI_IO_32; });
  const u64 prefetchable =
      pci_place_bars(functions, 0, [](const PciBar& bar) { return bar.IsPrefetchable(); });
  // Takes whatever has no address yet, which is the non-prefetchable memory. It must stay last, or
  // it would claim the BARs of the other windows as well.
  const u64 other = pci_place_bars(functions, 0, [](const PciBar& /*bar*/) { return true; });

  for (PciFunction& function : functions) {
    for (const PciBar& bar : function.bars()) print_placement(bar, bar.address.value_or(0));
  }
  printf("bridge: io: %u bytes, non: %u bytes, pre: %u bytes\n", static_cast<u32>(io),
         static_cast<u32>(other), static_cast<u32>(prefetchable));
  puts("done assigning addresses for bridge device");
}

void pci_bridge_attach(PciBus* parent, PciTag bridge) {
  // The entry of a later bridge stays in the function table, but the bus behind it is not scanned.
  if (bridge_bus.attached()) return;
  printf("bridge%u: initialise\n", BRIDGE_NUMBER);
  pci_dump_configuration(parent, bridge, CONFIGURATION_SIZE);
  // Read through the parent, because `bridge_bus` has none to pass accesses to until `Attach`. A
  // register with several fields is read once for each.
  for (const Field& field : FIELDS) print_field(field, parent->ConfigRead(bridge, field.offset));
  printf("bridge%u: attach\n", BRIDGE_NUMBER);
  bridge_bus.Attach(parent, bridge);
  printf("bridge%u: done\n", BRIDGE_NUMBER);
}

}  // namespace zmx
