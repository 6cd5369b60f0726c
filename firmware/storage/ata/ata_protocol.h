// The host's side of the ATA protocol on one channel: reset, commands, and sectors by programmed I/O.
// One thread at a time uses a channel; only `ata_interrupt` comes from the controller's interrupt thread.
#pragma once

#include "arch/bus.h"
#include "kernel/semaphore.h"
#include "storage/ata/ata_identify.h"

namespace zmx {

// What a channel needs of its controller. The interrupt is masked except while a thread waits for it.
class AtaPort {
 public:
  virtual void MaskInterrupt() = 0;
  virtual void UnmaskInterrupt() = 0;
  virtual void SetTiming(const AtaModes& modes) = 0;

 protected:
  ~AtaPort() = default;
};

struct ata_softc {
  u32 number = 0;
  AtaPort* port = nullptr;
  RegisterBlock command_block;
  RegisterBlock control_block;
  AtaModes controller_modes;
  AtaIdentity identity;

  semaphore interrupted;
  bool interrupt_armed = false;  // Changed with interrupts off.
};

// 0, or a failure: the error register above the status register, or one of these.
using AtaResult = u32;
inline constexpr AtaResult ATA_OK = 0;
inline constexpr AtaResult ATA_NO_DEVICE = 0x00001;
inline constexpr AtaResult ATA_TIMED_OUT = 0x10001;

void ata_interrupt(ata_softc& channel);

AtaResult ata_soft_reset(ata_softc& channel);

// Resets the device, agrees the transfer modes with it and records its identity.
AtaResult ata_identify_and_select_mode(ata_softc& channel);

// The data is a whole number of sectors. A transfer stops at the first that fails.
AtaResult ata_read_sectors(ata_softc& channel, u32 sector, std::span<u8> data);
AtaResult ata_write_sectors(ata_softc& channel, u32 sector, std::span<const u8> data);

}  // namespace zmx
