#include "storage/ata/sii0680.h"

#include "kernel/interrupts.h"
#include "kernel/io_map.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "storage/ata/ata_channel.h"
#include "storage/ata/little_endian_registers.h"
#include "storage/ata/media.h"
#include "storage/ata/pci.h"

namespace zmx {
namespace {

constexpr u16 SILICON_IMAGE = 0x1095;
constexpr u16 SII0680 = 0x0680;
constexpr int INTERRUPT_LEVEL = 12;
constexpr u32 CHANNEL_COUNT = 2;

// The first four BARs are the command and the control block of each channel in turn.
constexpr u32 BUS_MASTER_BAR = 4;
constexpr u32 BUS_MASTER_STRIDE = 8;
constexpr u32 WINDOW_BAR = 5;
constexpr u32 WINDOW_SIZE = 256;
using Addresses = std::array<u32, WINDOW_BAR + 1>;

constexpr u32 CLOCK_CONFIGURATION = 0x88;  // In configuration space.
constexpr u32 CLOCK_SHIFT = 20;
constexpr u32 CLOCK_CHOICES = 4;
constexpr u32 CLOCK_133_MHZ = 1;

constexpr Register<u32> CONFIGURATION{0x48};
constexpr u32 RESET_BITS = 0xF3;
constexpr u32 RESET_MS = 2;
constexpr u32 interrupt_mask_bit(u32 channel) { return 1u << (22 + channel); }

// Those of channel 0.
constexpr u32 CHANNEL_STRIDE = 0x40;
constexpr Register<u32> CHANNEL_STATUS{0xA0};
constexpr u32 INTERRUPT_PENDING = 1u << 11;
constexpr u32 TASK_FILE_TIMING_BITS = 0xFFFF0000;
constexpr Register<u32> PIO_DATA_TIMING{0xA4};  // A half for each device.
constexpr Register<u32> MODE_SELECT{0xB4};      // A field for each device.
constexpr u32 MODE_BITS = 0x33;
constexpr u32 MODE_PIO = 0x00;
constexpr u32 MODE_PIO_WITH_IORDY = 0x11;

struct PioTiming {
  u32 task_file;
  u32 data;
  u32 mode;
};
constexpr std::array<PioTiming, 5> PIO_TIMINGS = {{
    {0x328A, 0x328A, MODE_PIO},
    {0x2283, 0x2283, MODE_PIO},
    {0x1281, 0x1104, MODE_PIO_WITH_IORDY},
    {0x10C3, 0x10C3, MODE_PIO_WITH_IORDY},
    {0x10C1, 0x10C1, MODE_PIO_WITH_IORDY},
}};

LittleEndianRegisters window;
kthread_mutex configuration_mutex;  // Both channel threads and the interrupt thread change that register.

class Port final : public AtaPort {
 public:
  explicit Port(u32 index) : index_(index) {}

  void MaskInterrupt() override {
    const MutexLock hold(configuration_mutex);
    window.SetBits(CONFIGURATION, interrupt_mask_bit(index_));
  }

  void UnmaskInterrupt() override {
    const MutexLock hold(configuration_mutex);
    window.ClearBits(CONFIGURATION, interrupt_mask_bit(index_));
  }

  void SetTiming(const AtaModes& modes) override {
    const PioTiming& timing = PIO_TIMINGS[static_cast<size_t>(modes.pio)];
    window.Modify(Own(CHANNEL_STATUS), TASK_FILE_TIMING_BITS, timing.task_file << 16);
    window.Write(Own(PIO_DATA_TIMING), timing.data << 16 | timing.data);
    window.Modify(Own(MODE_SELECT), MODE_BITS, timing.mode);
  }

  void Describe(const Addresses& bars) {
    ata_softc& softc = channel_.softc();
    softc.port = this;
    softc.command_block = RegisterBlock(bars[2 * index_]);
    softc.control_block = RegisterBlock(bars[2 * index_ + 1]);
    softc.controller_modes = {.pio = PIO_TIMINGS.size() - 1};
    printf("channel %u: %08x %08x %08x\n", index_, softc.command_block.base(), softc.control_block.base(),
           bars[BUS_MASTER_BAR] + index_ * BUS_MASTER_STRIDE);
  }

  void Attach() { channel_.Attach(); }

  void ServeInterrupt() {
    if ((window.Read(Own(CHANNEL_STATUS)) & INTERRUPT_PENDING) != 0) ata_interrupt(channel_.softc());
  }

 private:
  Register<u32> Own(Register<u32> of_channel_0) const { return of_channel_0 + index_ * CHANNEL_STRIDE; }

  const u32 index_;
  AtaChannel channel_;
};

std::array<Port, CHANNEL_COUNT> ports = {Port(0), Port(1)};

void sii0680_interrupt(void* /*unused*/) {
  for (Port& port : ports) port.ServeInterrupt();
}

std::optional<Addresses> find_addresses(PciTag tag) {
  Addresses bars;
  for (u32 index = 0; index < bars.size(); ++index) {
    const auto address = pci_bar_address(tag, pci_bar(index));
    if (!address) return std::nullopt;
    bars[index] = static_cast<u32>(*address);
  }
  return bars;
}

bool map_window(u32 physical_address) {
  printf("memory map physical: %09qx\n", u64{physical_address});
  window = LittleEndianRegisters(RegisterBlock(io_map_uncached(physical_address, WINDOW_SIZE)));
  printf("memory map virtual: %08x\n", window.base());
  return window.base() != IO_MAP_FAILED;
}

void select_clock(PciTag tag, u32 clock) {
  const u32 others = pci_conf_read(tag, CLOCK_CONFIGURATION) & ~((CLOCK_CHOICES - 1) << CLOCK_SHIFT);
  pci_conf_write(tag, CLOCK_CONFIGURATION, others | clock << CLOCK_SHIFT);
}

// Shows on the console that the controller answers under each of its clocks.
void probe_clocks(PciTag tag) {
  const auto byte = [](u32 index) { return bus::read8(window.base() + CONFIGURATION.offset + index); };
  for (u32 clock = 0; clock < CLOCK_CHOICES; ++clock) {
    select_clock(tag, clock);
    printf("%u: %08x %08x (%02x %02x %02x %02x)\n", clock, pci_conf_read(tag, CLOCK_CONFIGURATION),
           window.Read(CONFIGURATION), byte(0), byte(1), byte(2), byte(3));
  }
}

void reset_controller() {
  puts("resetting");
  window.SetBits(CONFIGURATION, RESET_BITS);
  sleep_ms(RESET_MS);
  window.ClearBits(CONFIGURATION, RESET_BITS);
  sleep_ms(RESET_MS);
  puts("reset complete");
}

}  // namespace

void sii0680_attach() {
  const auto tag = pci_find_device(SILICON_IMAGE, SII0680, 0);
  if (!tag) return;
  printf("SiI0680 tag %08x\n", tag->value());
  pci_enable_memory(*tag);
  pci_enable_io(*tag);

  const auto bars = find_addresses(*tag);
  if (!bars || !map_window((*bars)[WINDOW_BAR])) return;
  probe_clocks(*tag);
  select_clock(*tag, CLOCK_133_MHZ);
  for (Port& port : ports) port.MaskInterrupt();
  reset_controller();

  printf("bus master: %08x\n", (*bars)[BUS_MASTER_BAR]);
  for (Port& port : ports) port.Describe(*bars);
  intr_enable(intr_attach(pci_intr_map(*tag, PCI_PIN_INTA), INTERRUPT_LEVEL, sii0680_interrupt, nullptr));
  for (Port& port : ports) port.Attach();
  media_wake();
}

}  // namespace zmx
