/*
 * Brings up the PCI host bridge and maps its I/O and memory space into the processor's addresses.
 * `mpc8250_pci_init` ranks the bus masters, takes the PCI bus out of reset and attaches
 * `host_bus`, which gives access to configuration space and assigns the BARs their addresses.
 * `AssignAddresses` records the space it took in two shared segments. The windows are computed
 * from these, so they can be set only after the attach.
 */
#include "storage/ata/mpc8250_pci.h"

#include <algorithm>
#include <bit>

#include "arch/mpc8270.h"
#include "board/address_map.h"
#include "kernel/interrupts.h"
#include "kernel/print.h"
#include "storage/ata/little_endian_registers.h"
#include "storage/ata/pci_bus.h"

namespace zmx {
namespace {

// The 60x bus's arbiter: the bridge ranks above the core, and the idle bus is parked on it.
constexpr Register<u8> ARBITER_CONFIGURATION{0x10028};
constexpr u8 PARKING_MASTER = 0x0F;
constexpr u8 PARK_ON_BRIDGE = 0x03;
constexpr Register<u32> ARBITRATION_LEVELS_HIGH{0x1002C};
constexpr Register<u32> ARBITRATION_LEVELS_LOW{0x10030};
// Each hex digit is a master's number, the most urgent first; the two words together hold 0 to F
// once each. The bridge's 3, also used for parking, leads.
constexpr u32 MOST_URGENT_MASTERS = 0x30126457;
constexpr u32 LEAST_URGENT_MASTERS = 0x89ABCDEF;

constexpr u32 CHIP_SELECT_COUNT = 12;
constexpr u32 CHIP_SELECT_STRIDE = 8;
constexpr Register<u32> CHIP_SELECT_BASE{0x10100};
constexpr Register<u32> CHIP_SELECT_OPTIONS{0x10104};

// Which of the processor's addresses go to the bridge.
constexpr Register<u32> PCIBR0{0x101AC};
constexpr Register<u32> PCIMSK0{0x101C4};
constexpr u32 PCIBR_ADDRESS_BITS = 0xFFFF8000;
constexpr u32 PCIBR_VALID = 0x1;

// The bridge's own registers need the byte swap. The arbiter, the chip selects and the PCIBR
// windows do not, and go through `internal_registers` directly.
constexpr LittleEndianRegisters bridge_registers{internal_registers};

constexpr Register<u32> GENERAL_CONTROL{0x10880};
constexpr u32 RELEASE_BUS_RESET = 0x1;

constexpr Register<u32> CONFIG_ADDRESS{0x10900};
constexpr Register<u32> CONFIG_DATA{0x10904};
constexpr u32 CONFIG_ENABLE = 0x80000000;
constexpr u32 CONFIG_FUNCTION_BITS = 0x00FFFF00;
constexpr u32 CONFIG_REGISTER_BITS = 0xFF;

// A translation window is three registers, whose address fields count pages.
struct Window {
  const char* number;
  Register<u32> translation;

  constexpr Register<u32> base() const { return translation + 0x08; }
  constexpr Register<u32> control() const { return translation + 0x10; }
};
constexpr std::array<Window, 3> OUTBOUND = {{{"0", {0x10800}}, {"1", {0x10818}}, {"2", {0x10830}}}};
constexpr std::array<Window, 2> INBOUND = {{{"0", {0x108E8}}, {"1", {0x108D0}}}};
constexpr u32 PAGE_SHIFT = 12;
constexpr u32 WINDOW_ENABLE = 1u << 31;
constexpr u32 WINDOW_IO = 1u << 30;        // Outbound.
constexpr u32 WINDOW_NO_SNOOP = 1u << 30;  // Inbound.
constexpr u32 WINDOW_PREFETCH = 1u << 29;
constexpr u32 INBOUND_CONTROL = WINDOW_NO_SNOOP | WINDOW_PREFETCH | 0x1FFF;

constexpr u64 FIRST_IO_ADDRESS = 0x8000;
// Memory BARs begin 1 MiB into their segment, because outbound window 1 sends the first 1 MiB to
// PCI address 0.
constexpr u32 FIRST_MEMORY_ADDRESS = 0x100000;
constexpr u64 SMALLEST_SEGMENT = 4096;
// The largest power of two that `size_of` can return; 4 GiB would be cut to 0.
constexpr u64 LARGEST_SEGMENT = 1u << 31;

struct InterruptRoute {
  u32 device;
  u32 pin;
  int source;
};
constexpr std::array<InterruptRoute, 2> INTERRUPT_ROUTES = {{
    {11, PCI_PIN_INTA, INTR_SOURCE_IRQ0 + 3},
    {12, PCI_PIN_INTA, INTR_SOURCE_IRQ0 + 4},
}};

Segment io_segment;
Segment memory_segment;

u32 base_of(const Segment& segment) { return static_cast<u32>(segment.base); }
u32 size_of(const Segment& segment) { return static_cast<u32>(segment.size); }

// Rounds up to a power of two, since the window masks are made by negating the size: 0x9000
// becomes 0x10000, and 0 becomes 4096. A need above 2 GiB is clamped below itself, which ends in
// the panic.
void take_segment(Segment* segment, const char* name, u64 needed) {
  const u64 size = std::bit_ceil(std::clamp(needed, SMALLEST_SEGMENT, LARGEST_SEGMENT));
  if (needed > size || space_alloc(segment, name, size, size, &io_space) != 0)
    panic("unable to allocate space for pci devices");
}

// Only the device number and the pin decide; the bus and function numbers do not enter.
int mpc8250_pci_interrupt(PciTag tag, u32 pin) {
  for (const InterruptRoute& route : INTERRUPT_ROUTES) {
    if (route.device == tag.device() && route.pin == pin) return route.source;
  }
  return PCI_NOT_WIRED;
}

class HostBus final : public PciBus {
 public:
  u32 ConfigRead(PciTag tag, u32 offset) override {
    Select(tag, offset);
    return bridge_registers.Read(CONFIG_DATA);
  }

  void ConfigWrite(PciTag tag, u32 offset, u32 value) override {
    Select(tag, offset);
    bridge_registers.Write(CONFIG_DATA, value);
  }

  // An empty slot shows only by reading all ones.
  bool MasterAbortSeen() override { return false; }
  void ClearMasterAbort() override {}

  // I/O BARs stay relative to their segment, as outbound window 0 translates its base to PCI
  // address 0.
  void AssignAddresses(std::span<PciFunction> functions) override {
    const auto is_io = [](const PciBar& bar) { return bar.IsIo(); };
    const auto is_memory = [](const PciBar& bar) { return !bar.IsIo(); };
    take_segment(&io_segment, "pci_io", pci_place_bars(functions, FIRST_IO_ADDRESS, is_io));
    take_segment(&memory_segment, "pci_mem", pci_place_bars(functions, FIRST_MEMORY_ADDRESS, is_memory));

    // Memory has the same address on both sides of the bridge.
    for (PciFunction& function : functions) {
      for (PciBar& bar : function.bars()) {
        if (is_memory(bar)) *bar.address += memory_segment.base;
      }
    }
  }

  // With the I/O segment at 0xE0000000, an I/O BAR at 0x8000 gives 0xE0008000. A memory BAR
  // already includes its segment's base.
  u64 CpuAddress(const PciBar& bar) const override {
    return *bar.address + (bar.IsIo() ? io_segment.base : 0);
  }
  int Interrupt(PciTag tag, u32 pin) const override { return mpc8250_pci_interrupt(tag, pin); }

 private:
  // Every access is this step and then the data register, so two accesses must not interleave.
  // Register 0x10 of device 11, bus 0, function 0, is selected by 0x80000000 | 0x5800 | 0x10 =
  // 0x80005810.
  static void Select(PciTag tag, u32 offset) {
    bridge_registers.Write(CONFIG_ADDRESS, CONFIG_ENABLE | (tag.value() & CONFIG_FUNCTION_BITS) |
                                               (offset & CONFIG_REGISTER_BITS));
  }
};

HostBus host_bus;

struct WindowWords {
  u32 translation;
  u32 base;
  u32 control;

  u32 Has(u32 bit) const { return (control & bit) != 0 ? 1 : 0; }
};

// Returns what the registers then read.
WindowWords program(const Window& window, u32 pci_address, u32 base, u32 control) {
  bridge_registers.Write(window.translation, pci_address >> PAGE_SHIFT);
  bridge_registers.Write(window.base(), base >> PAGE_SHIFT);
  // The control word holds the enable bit, so it goes last, when translation and base are in
  // place.
  bridge_registers.Write(window.control(), control);
  return {bridge_registers.Read(window.translation), bridge_registers.Read(window.base()),
          bridge_registers.Read(window.control())};
}

void set_outbound_window(const Window& window, u32 pci_address, u32 base, u32 size, u32 flags) {
  // For a size of 0x10000, `-size` is 0xFFFF0000 and the page mask 0xFFFF0; with the enable and
  // I/O flags the word is 0xC00FFFF0. The size must be a power of two and the base a multiple of
  // it.
  const WindowWords words = program(window, pci_address, base, flags | -size >> PAGE_SHIFT);
  printf("POTAR%s = 0x%08x POBAR%s = 0x%08x POCMR%s = 0x%08x\n", window.number, words.translation,
         window.number, words.base, window.number, words.control);
  // Shifting the control word back to bytes pushes the flags out, so CM shows the mask alone.
  printf("TA=0x%08x BA=0x%08x CM=0x%08x EN=%u I/O=%u PRE=%u\n", words.translation << PAGE_SHIFT,
         words.base << PAGE_SHIFT, words.control << PAGE_SHIFT, words.Has(WINDOW_ENABLE),
         words.Has(WINDOW_IO), words.Has(WINDOW_PREFETCH));
}

// A segment of 64 KiB at 0xE0000000 gives the mask 0xFFFF0000 and the base word 0xE0000001. The
// low 15 bits are dropped from both, so a window is resolved to 32 KiB.
void set_processor_window(u32 number, const Segment& segment) {
  const Register<u32> base = PCIBR0 + number * sizeof(u32);
  const Register<u32> mask = PCIMSK0 + number * sizeof(u32);
  // The mask comes first: without one, a valid window would take every address.
  internal_registers.Write(mask, -size_of(segment) & PCIBR_ADDRESS_BITS);
  internal_registers.Write(base, (base_of(segment) & PCIBR_ADDRESS_BITS) | PCIBR_VALID);
  printf("PCIBR%u=0x%08x PCIMSK%u=0x%08x\n", number, internal_registers.Read(base), number,
         internal_registers.Read(mask));
}

void set_arbitration() {
  internal_registers.Write(ARBITRATION_LEVELS_HIGH, MOST_URGENT_MASTERS);
  internal_registers.Write(ARBITRATION_LEVELS_LOW, LEAST_URGENT_MASTERS);
  internal_registers.Modify(ARBITER_CONFIGURATION, PARKING_MASTER, PARK_ON_BRIDGE);
}

void print_chip_selects() {
  for (u32 i = 0; i < CHIP_SELECT_COUNT; ++i) {
    printf("BR%u=0x%08x OR%u=0x%08x\n", i, internal_registers.Read(CHIP_SELECT_BASE + i * CHIP_SELECT_STRIDE),
           i, internal_registers.Read(CHIP_SELECT_OPTIONS + i * CHIP_SELECT_STRIDE));
  }
}

}  // namespace

// Writes before it prints: both inbound windows get translation and base 0 and a control word
// without the enable bit, so whatever was set in them is lost.
void mpc8250_pci_dump_inbound() {
  for (const Window& window : INBOUND) {
    const WindowWords words = program(window, 0, 0, INBOUND_CONTROL);
    printf("PITAR%s = 0x%08x PIBAR%s = 0x%08x PICMR%s = 0x%08x\n", window.number, words.translation,
           window.number, words.base, window.number, words.control);
    printf("TA=0x%08x BA=0x%08x CM=0x%08x EN=%u NO_SNOOP_EN=%u PRE=%u\n", words.translation << PAGE_SHIFT,
           words.base << PAGE_SHIFT, words.control << PAGE_SHIFT, words.Has(WINDOW_ENABLE),
           words.Has(WINDOW_NO_SNOOP), words.Has(WINDOW_PREFETCH));
  }
}

void mpc8250_pci_init() {
  set_arbitration();
  print_chip_selects();
  // Devices held in reset do not answer configuration cycles, so this precedes the attach.
  bridge_registers.Write(GENERAL_CONTROL, RELEASE_BUS_RESET);
  pcix64_attach_hb(&host_bus);

  // The memory BARs lie above the second window, where addresses pass through untranslated.
  const u32 memory = base_of(memory_segment);
  set_outbound_window(OUTBOUND[0], 0, base_of(io_segment), size_of(io_segment), WINDOW_ENABLE | WINDOW_IO);
  set_outbound_window(OUTBOUND[1], 0, memory, FIRST_MEMORY_ADDRESS, WINDOW_ENABLE);
  // Without `WINDOW_ENABLE` this window is filled in and printed but not switched on.
  set_outbound_window(OUTBOUND[2], memory, memory, size_of(memory_segment), 0);
  set_processor_window(0, memory_segment);
  set_processor_window(1, io_segment);

  printf("host bridge command=0x%08x\n", pci_conf_read(host_bus.TagOf(0, 0), PCI_COMMAND));
  space_dump_all();
}

}  // namespace zmx
