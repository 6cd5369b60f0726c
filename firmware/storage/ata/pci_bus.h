// What the PCI scan needs of a bus, be it behind the host bridge or behind a PCI-to-PCI bridge, and the
// table that the scan fills. Used by the start-up thread only.
#pragma once

#include <array>
#include <span>

#include "base/bounded_string.h"
#include "storage/ata/pci.h"

namespace zmx {

inline constexpr size_t MAX_PCI_CONTROLLERS = 4;
inline constexpr size_t MAX_PCI_FUNCTIONS = 15;
inline constexpr u32 PCI_BAR_COUNT = 6;
inline constexpr int PCI_NOT_WIRED = -1;

enum PciBarKind : u8 {
  PCI_IO_16 = 1,
  PCI_IO_32 = 2,
  PCI_MEMORY_32 = 20,
  PCI_MEMORY_64 = 24,
  PCI_PREFETCHABLE_32 = 36,
  PCI_PREFETCHABLE_64 = 40,
};

struct PciBar {
  bool IsIo() const { return kind == PCI_IO_16 || kind == PCI_IO_32; }
  bool Is64Bit() const { return kind == PCI_MEMORY_64 || kind == PCI_PREFETCHABLE_64; }
  bool IsPrefetchable() const { return kind == PCI_PREFETCHABLE_32 || kind == PCI_PREFETCHABLE_64; }

  u32 offset = 0;  // Of its register.
  PciBarKind kind{};
  u64 size = 0;
  std::optional<u64> address{};  // On the PCI bus.
};

struct PciFunction {
  std::span<PciBar> bars() { return std::span(bar_table).first(bar_count); }

  u32 id = 0;  // The device in the upper half, the vendor in the lower.
  PciTag tag;
  std::array<PciBar, PCI_BAR_COUNT> bar_table{};
  size_t bar_count = 0;
};

class PciBus {
 public:
  virtual u32 ConfigRead(PciTag tag, u32 offset) = 0;
  virtual void ConfigWrite(PciTag tag, u32 offset, u32 value) = 0;
  virtual bool MasterAbortSeen() = 0;
  virtual void ClearMasterAbort() = 0;
  virtual void AssignAddresses(std::span<PciFunction> functions) = 0;
  virtual u64 CpuAddress(const PciBar& bar) const = 0;
  virtual int Interrupt(PciTag tag, u32 pin) const = 0;  // Or PCI_NOT_WIRED.

  PciTag TagOf(u32 device, u32 function) const { return {controller, number, device, function}; }

  // Names it after the count of all buses so far.
  void TakeNextName();

  BoundedString<15> name;
  u8 controller = 0;
  u8 number = 0;

 protected:
  ~PciBus() = default;
};

// Makes the bus the next controller, scans it, and gives every function that was found its addresses.
void pcix64_attach_hb(PciBus* bus);

// Enters the bus's devices in the table, as far as they fit.
void pci_scan_bus(PciBus* bus);

// The table. `pci_add_function` returns null when it is full.
std::span<PciFunction> pci_functions();
PciFunction* pci_add_function(u32 id, PciTag tag);

// Prints the first bytes of a function's configuration.
void pci_dump_configuration(PciBus* bus, PciTag tag, u32 size);

// Places the wanted BARs from `start`, largest first and each aligned to its size. Returns the end.
u64 pci_place_bars(std::span<PciFunction> functions, u64 start, bool (*wanted)(const PciBar&));

}  // namespace zmx
