// A medium: a disk of numbered sectors behind a block transport. The thread "iomedia" probes the compact
// flash once and hands it to the mount table. For threads; transfers take turns at the transport's gate.
#pragma once

#include "storage/ata/ioxpt.h"

namespace zmx {

struct media {
  u32 sec_size = 512;
  u32 num_sec = 0;  // 0 without a card.
  u16 cylinders = 0;
  u8 heads = 0;
  u8 sectors_per_track = 0;
  u8 transport = 0;
};

// These return `count`, or -1 when the disk failed. The sectors must lie on the medium.
int media_action(const media* medium, u32 sector, void* buffer, u32 count, ScsiOpcode opcode);
[[nodiscard]] int media_read(const media* medium, u32 sector, void* buffer, u32 count);
[[nodiscard]] int media_write(const media* medium, u32 sector, const void* buffer, u32 count);

void iomedia_start();

// Gives the next of the two slots, "ata0" and "ata1", a transport. The second holds the compact flash.
void media_attach_slot(u8 transport);

// The transports are registered: the thread may begin.
void media_wake();

// The mount table signals every successful mount of a medium. The wait has no limit, and returns 1.
void media_signal_mounted();
int media_wait_mounted();

}  // namespace zmx
