// The PCI bus as drivers see it: a table of the functions that the scan found, their configuration
// registers, addresses and interrupts. Used by the start-up thread only, so it keeps no lock.
#pragma once

#include <optional>

#include "arch/types.h"

namespace zmx {

// Names one function.
class PciTag {
 public:
  constexpr PciTag() = default;
  constexpr PciTag(u32 controller, u32 bus, u32 device, u32 function)
      : value_(controller << 24 | bus << 16 | device << 11 | function << 8) {}

  constexpr u32 value() const { return value_; }
  constexpr u32 controller() const { return value_ >> 24; }
  constexpr u32 bus() const { return value_ >> 16 & 0xFF; }
  constexpr u32 device() const { return value_ >> 11 & 0x1F; }
  constexpr u32 function() const { return value_ >> 8 & 0x7; }
  constexpr bool operator==(const PciTag&) const = default;

 private:
  u32 value_ = 0;
};

// Configuration registers.
inline constexpr u32 PCI_IDENTIFICATION = 0x00;
inline constexpr u32 PCI_COMMAND = 0x04;  // The status is its upper half.
inline constexpr u32 PCI_HEADER = 0x0C;
constexpr u32 pci_bar(u32 index) { return 0x10 + 4 * index; }

inline constexpr u32 PCI_COMMAND_IO = 0x1;
inline constexpr u32 PCI_COMMAND_MEMORY = 0x2;
inline constexpr u32 PCI_COMMAND_BUS_MASTER = 0x4;

inline constexpr u32 PCI_PIN_INTA = 0;

// The function of that identification, or a later one of its kind.
std::optional<PciTag> pci_find_device(u16 vendor, u16 device, u32 index);

// Where the processor reaches what a base address register decodes.
std::optional<u64> pci_bar_address(PciTag tag, u32 bar);

u32 pci_conf_read(PciTag tag, u32 offset);
void pci_conf_write(PciTag tag, u32 offset, u32 value);

void pci_enable_io(PciTag tag);
void pci_enable_memory(PciTag tag);
void pci_enable_bus_master(PciTag tag);

// The interrupt source of a pin, which must be wired.
int pci_intr_map(PciTag tag, u32 pin);

}  // namespace zmx
