/*
 * Keeps the registered host bridges and the PCI functions found behind them, and gives drivers
 * access to both. Attaching a host bridge registers it, scans it into the function table, lets the
 * bus choose PCI addresses and then writes these to the BARs. Drivers come afterwards: they look a
 * function up, ask for its BAR address and interrupt, and enable its decoding. The controller
 * number inside a tag picks the bus object that carries out the access.
 */
#include "storage/ata/pci.h"

#include "base/assert.h"
#include "kernel/memory.h"
#include "kernel/print.h"
#include "storage/ata/pci_bus.h"

namespace zmx {
namespace {

constexpr u32 IO_TYPE_BITS = 0x3;
constexpr u32 MEMORY_TYPE_BITS = 0xF;

std::array<PciBus*, MAX_PCI_CONTROLLERS> controllers;
u8 controller_count;
u32 bus_count;

std::array<PciFunction, MAX_PCI_FUNCTIONS> function_table;
size_t function_count;

PciBus& controller_of(PciTag tag) {
  ZMX_ASSERT(tag.controller() < controller_count);
  return *controllers[tag.controller()];
}

void change_command(PciTag tag, u32 clear, u32 set) {
  pci_conf_write(tag, PCI_COMMAND, (pci_conf_read(tag, PCI_COMMAND) & ~clear) | set);
}

// Expects an address aligned to the BAR's size, which leaves the low bits free for the type bits
// read back. A 64-bit BAR continues in the next register: 0x1'8000'0000 is written as 0x80000000
// plus type, then 1.
void write_bar(const PciFunction& function, const PciBar& bar, u64 address) {
  const u32 type = pci_conf_read(function.tag, bar.offset) & (bar.IsIo() ? IO_TYPE_BITS : MEMORY_TYPE_BITS);
  pci_conf_write(function.tag, bar.offset, static_cast<u32>(address) | type);
  if (bar.Is64Bit()) pci_conf_write(function.tag, bar.offset + sizeof(u32), static_cast<u32>(address >> 32));
  printf("tag %08x id %08x BAR %02x pci address %s%016qx\n", function.tag.value(), function.id, bar.offset,
         bar.IsIo() ? "i/o " : "mem ", address);
}

// Of equal ones, the first.
PciBar* largest_unplaced_bar(std::span<PciFunction> functions, bool (*wanted)(const PciBar&)) {
  PciBar* largest = nullptr;
  for (PciFunction& function : functions) {
    for (PciBar& bar : function.bars()) {
      // An address of 0 counts as placed: the test is whether one is present.
      if (!bar.address && wanted(bar) && (largest == nullptr || bar.size > largest->size)) largest = &bar;
    }
  }
  return largest;
}

}  // namespace

void PciBus::TakeNextName() { name.Format("pci%u", bus_count++); }

void pcix64_attach_hb(PciBus* bus) {
  if (controller_count == MAX_PCI_CONTROLLERS) return;
  // Must precede the first configuration access, which finds the bus through this table.
  bus->controller = controller_count;
  controllers[controller_count++] = bus;
  bus->TakeNextName();
  printf("%s: host bridge\n", bus->name.c_str());
  change_command(bus->TagOf(0, 0), PCI_COMMAND_IO | PCI_COMMAND_MEMORY, PCI_COMMAND_BUS_MASTER);

  // Functions behind a bridge are entered during the same scan, so `added` holds them too.
  const size_t known = function_count;
  pci_scan_bus(bus);
  const std::span<PciFunction> added = pci_functions().subspan(known);
  printf("%s: host bridge attached\n", bus->name.c_str());
  if (!added.empty()) printf("added %u devices\n", static_cast<u32>(added.size()));

  bus->AssignAddresses(added);
  for (PciFunction& function : added) {
    for (const PciBar& bar : function.bars()) {
      if (bar.address) write_bar(function, bar, *bar.address);
    }
  }

  if (bus->MasterAbortSeen()) {
    printf("master abort asserted at end of %s\n", __func__);
    bus->ClearMasterAbort();
  }
  printf("%s: host bridge assigned addresses\n", bus->name.c_str());
}

std::span<PciFunction> pci_functions() { return std::span(function_table).first(function_count); }

PciFunction* pci_add_function(u32 id, PciTag tag) {
  if (function_count == MAX_PCI_FUNCTIONS) return nullptr;
  return &(function_table[function_count++] = {.id = id, .tag = tag});
}

// Sizes are powers of two, so after the first BAR no gaps arise. From 0x1000, sizes 0x100 and
// 0x4000 go to 0x8000 and 0x4000, and the end is 0x8100. A size of 0 must not get here; the scan
// drops those.
u64 pci_place_bars(std::span<PciFunction> functions, u64 start, bool (*wanted)(const PciBar&)) {
  while (PciBar* bar = largest_unplaced_bar(functions, wanted)) {
    bar->address = round_up(start, bar->size);
    start = *bar->address + bar->size;
  }
  return start;
}

std::optional<PciTag> pci_find_device(u16 vendor, u16 device, u32 index) {
  for (const PciFunction& function : pci_functions()) {
    // `index` counts down on matches only, so 0 means the first function of that kind.
    if (function.id == (u32{device} << 16 | vendor) && index-- == 0) return function.tag;
  }
  return std::nullopt;
}

// `bar` is the register's offset, such as 0x14, not its index.
std::optional<u64> pci_bar_address(PciTag tag, u32 bar) {
  for (PciFunction& function : pci_functions()) {
    for (const PciBar& entry : function.bars()) {
      if (function.tag == tag && entry.offset == bar && entry.address)
        return controller_of(tag).CpuAddress(entry);
    }
  }
  puts("device or BAR not found");
  return std::nullopt;
}

u32 pci_conf_read(PciTag tag, u32 offset) { return controller_of(tag).ConfigRead(tag, offset); }
void pci_conf_write(PciTag tag, u32 offset, u32 value) { controller_of(tag).ConfigWrite(tag, offset, value); }

void pci_enable_io(PciTag tag) { change_command(tag, 0, PCI_COMMAND_IO); }
void pci_enable_memory(PciTag tag) { change_command(tag, 0, PCI_COMMAND_MEMORY); }
void pci_enable_bus_master(PciTag tag) { change_command(tag, 0, PCI_COMMAND_BUS_MASTER); }

int pci_intr_map(PciTag tag, u32 pin) {
  const int irq = controller_of(tag).Interrupt(tag, pin);
  ZMX_ASSERT(irq != -1);
  return irq;
}

}  // namespace zmx
