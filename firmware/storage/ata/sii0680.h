// The SiI0680 PCI ATA controller and its two channels, driven by programmed I/O only. Attached once, by the
// start-up thread; each channel then has its own thread.
#pragma once

namespace zmx {

// Brings both channels up and wakes the media thread. Without a controller it does nothing.
// It needs `mpc8250_pci_init` and `ioxpt_init`.
void sii0680_attach();

}  // namespace zmx
