// The scan of one PCI bus: finds the functions, switches their decoding off and sizes their BARs.
#include "kernel/print.h"
#include "storage/ata/pci_bridge.h"

namespace zmx {
namespace {

constexpr u32 DEVICES_PER_BUS = 32;
constexpr u32 FUNCTIONS_PER_DEVICE = 8;
constexpr u32 HEADER_SIZE = 64;
constexpr u16 NO_VENDOR = 0xFFFF;  // What an empty slot reads.

constexpr u32 MULTI_FUNCTION = 1u << 23;
enum HeaderType : u32 { ORDINARY_HEADER = 0, BRIDGE_HEADER = 1 };

// I/O, memory, bus master, write-and-invalidate, parity, SERR and fast back-to-back.
constexpr u32 COMMAND_ENABLES = 0x357;
constexpr u32 COMMAND_HALF = 0xFFFF;
constexpr u32 STATUS_ERRORS = 0xF900'0000;  // Cleared by writing ones.

constexpr u32 BAR_IO = 0x1;
constexpr u32 BAR_IO_FLAGS = 0x3;
constexpr u32 BAR_MEMORY_TYPE = 0x6;
constexpr u32 BAR_MEMORY_32 = 0x0;
constexpr u32 BAR_MEMORY_64 = 0x4;
constexpr u32 BAR_PREFETCHABLE = 0x8;
constexpr u32 BAR_MEMORY_FLAGS = 0xF;
constexpr u32 LAST_16_BIT_ADDRESS = 0xFFFF;

const char* kind_name(PciBarKind kind) {
  switch (kind) {
    case PCI_IO_16:
      return "16-bit io";
    case PCI_IO_32:
      return "32-bit io";
    case PCI_MEMORY_32:
      return "32-bit mem";
    case PCI_MEMORY_64:
      return "64-bit mem";
    case PCI_PREFETCHABLE_32:
      return "32-bit mem prefetchable";
    case PCI_PREFETCHABLE_64:
      return "64-bit mem prefetchable";
  }
  return "unknown";
}

u32 header_type(PciBus* bus, PciTag tag) { return bus->ConfigRead(tag, PCI_HEADER) >> 16 & 0x7F; }

// What a register reads after all ones were written. Its value is put back.
u32 probe(PciBus* bus, PciTag tag, u32 offset) {
  const u32 value = bus->ConfigRead(tag, offset);
  bus->ConfigWrite(tag, offset, ~0u);
  const u32 bits = bus->ConfigRead(tag, offset);
  bus->ConfigWrite(tag, offset, value);
  return bits;
}

// The lowest address bit that a BAR keeps is its size.
constexpr u64 lowest_bit(u64 bits) { return bits & -bits; }

// The size is 0 for a register that decodes nothing, or only below 1 MB.
PciBar size_bar(PciBus* bus, PciTag tag, u32 offset) {
  const u32 bits = probe(bus, tag, offset);
  if ((bits & BAR_IO) != 0)
    return {offset, bits > LAST_16_BIT_ADDRESS ? PCI_IO_32 : PCI_IO_16, lowest_bit(bits & ~BAR_IO_FLAGS)};

  const bool prefetchable = (bits & BAR_PREFETCHABLE) != 0;
  const u32 address_bits = bits & ~BAR_MEMORY_FLAGS;
  if ((bits & BAR_MEMORY_TYPE) == BAR_MEMORY_32)
    return {offset, prefetchable ? PCI_PREFETCHABLE_32 : PCI_MEMORY_32, lowest_bit(address_bits)};
  if ((bits & BAR_MEMORY_TYPE) != BAR_MEMORY_64 || offset == pci_bar(PCI_BAR_COUNT - 1)) return {};

  const u64 upper = probe(bus, tag, offset + sizeof(u32));
  return {offset, prefetchable ? PCI_PREFETCHABLE_64 : PCI_MEMORY_64, lowest_bit(upper << 32 | address_bits)};
}

void size_bars(PciBus* bus, PciFunction& function) {
  for (u32 index = 0; index < PCI_BAR_COUNT; ++index) {
    const PciBar bar = size_bar(bus, function.tag, pci_bar(index));
    if (bar.Is64Bit()) ++index;
    if (bar.size == 0) continue;
    function.bar_table[function.bar_count++] = bar;
    printf("    bar 0x%02x: size=0x%qx type=%s\n", bar.offset, bar.size, kind_name(bar.kind));
  }
}

// Nothing when the read ended in a master abort.
std::optional<u32> read_identification(PciBus* bus, PciTag tag) {
  const u32 id = bus->ConfigRead(tag, PCI_IDENTIFICATION);
  if (!bus->MasterAbortSeen()) return id;
  bus->ClearMasterAbort();
  return std::nullopt;
}

// Switches off whatever the boot loader left on. Returns the number of functions.
u32 quieten_functions(PciBus* bus, u32 device) {
  const bool several = (bus->ConfigRead(bus->TagOf(device, 0), PCI_HEADER) & MULTI_FUNCTION) != 0;
  const u32 count = several ? FUNCTIONS_PER_DEVICE : 1;
  for (u32 function = 0; function < count; ++function) {
    const PciTag tag = bus->TagOf(device, function);
    const auto id = read_identification(bus, tag);
    if (!id) return function;
    if (header_type(bus, tag) > BRIDGE_HEADER) continue;
    printf("  function %u id %08x\n", function, *id);
    const u32 command = bus->ConfigRead(tag, PCI_COMMAND) & COMMAND_HALF & ~COMMAND_ENABLES;
    bus->ConfigWrite(tag, PCI_COMMAND, STATUS_ERRORS | command | (device == 0 ? PCI_COMMAND_BUS_MASTER : 0));
  }
  return count;
}

void add_function(PciBus* bus, PciTag tag) {
  PciFunction* function = pci_add_function(bus->ConfigRead(tag, PCI_IDENTIFICATION), tag);
  if (function == nullptr) return;  // The bus behind an earlier function took the room.

  const u32 type = header_type(bus, tag);
  if (type == ORDINARY_HEADER) {
    size_bars(bus, *function);
  } else if (type == BRIDGE_HEADER) {
    puts("function is a pci bridge");
    pci_bridge_attach(bus, tag);
  } else {
    printf("function has unknown header type 0x%02x\n", type);
  }
}

void scan_device(PciBus* bus, u32 device) {
  const auto id = read_identification(bus, bus->TagOf(device, 0));
  if (!id || static_cast<u16>(*id) == NO_VENDOR) return;
  printf("controller %u device %u id %08x\n", bus->controller, device, *id);

  const u32 count = quieten_functions(bus, device);
  printf("  device has %u function%s\n", count, count == 1 ? "" : "s");
  if (device == 0) return;  // The bridge itself.

  for (u32 function = 0; function < count; ++function) {
    if (header_type(bus, bus->TagOf(device, function)) > BRIDGE_HEADER) continue;
    printf("c=%u d=%u f=%u:\n", bus->controller, device, function);
    pci_dump_configuration(bus, bus->TagOf(device, function), HEADER_SIZE);
  }
  if (pci_functions().size() + count > MAX_PCI_FUNCTIONS) return;
  for (u32 function = 0; function < count; ++function) add_function(bus, bus->TagOf(device, function));
}

}  // namespace

void pci_scan_bus(PciBus* bus) {
  printf("controller %u: bus %d device %d\n", bus->controller, bus->number, 0);
  for (u32 device = 0; device < DEVICES_PER_BUS; ++device) scan_device(bus, device);
}

void pci_dump_configuration(PciBus* bus, PciTag tag, u32 size) {
  std::array<u32, 4> words;
  for (u32 line = 0; line < size; line += sizeof words) {
    for (u32 i = 0; i < words.size(); ++i) words[i] = bus->ConfigRead(tag, line + i * sizeof(u32));
    printf("%02x: %08x %08x %08x %08x\n", line, words[0], words[1], words[2], words[3]);
  }
}

}  // namespace zmx
