// The bus behind a PCI-to-PCI bridge. The card has none; one that is found is described at length on the
// console, for whoever fitted it. Used by the start-up thread only.
#pragma once

#include "storage/ata/pci_bus.h"

namespace zmx {

class PciBridgeBus final : public PciBus {
 public:
  // Numbers the bus, scans it, and enters what it finds in the table.
  void Attach(PciBus* parent, PciTag bridge);
  bool attached() const { return parent_ != nullptr; }

  u32 ConfigRead(PciTag tag, u32 offset) override;
  void ConfigWrite(PciTag tag, u32 offset, u32 value) override;
  bool MasterAbortSeen() override;
  void ClearMasterAbort() override;

  // Places the BARs from 0 in three windows, and says how large these would have to be.
  void AssignAddresses(std::span<PciFunction> functions) override;
  u64 CpuAddress(const PciBar& bar) const override { return parent_->CpuAddress(bar); }

  // Its controller routes the interrupts of the devices behind it.
  int Interrupt(PciTag /*tag*/, u32 /*pin*/) const override { return PCI_NOT_WIRED; }

 private:
  void WriteBusNumbers();
  bool ReportSecondaryStatus(const char* prefix);

  PciBus* parent_ = nullptr;
  PciTag bridge_;
};

// Only the first bridge is attached.
void pci_bridge_attach(PciBus* parent, PciTag bridge);

}  // namespace zmx
