/*
 * Brings storage up in layers, so that a test asks for the highest one it needs. StartDisk calls
 * iomedia_start before it starts ATA, and attaches slots 0 and 1 last.
 */
#include "tests/support/storage.h"

#include "board/address_map.h"
#include "storage/ata/media.h"
#include "storage/ata/mpc8250_pci.h"
#include "storage/ata/sii0680.h"
#include "storage/files/mount_table.h"
#include "storage/flash/bffs.h"
#include "storage/settings/settings.h"

namespace zmx::test {

void StartFlash() {
  // A size other than 0 means that the flash is already up, so a test may call several starters.
  if (flash_size() != 0) return;
  flash_init(flash_base, flash_window_size);
  bf_init();
}

void StartSettings() {
  StartFlash();
  settings_init();
}

void StartAta() {
  mpc8250_pci_init();
  ioxpt_init();
  sii0680_attach();
}

void StartDisk() {
  StartFlash();
  fs_init();
  fs_mount_boot();
  iomedia_start();
  StartAta();
  media_attach_slot(0);
  media_attach_slot(1);
}

}  // namespace zmx::test
