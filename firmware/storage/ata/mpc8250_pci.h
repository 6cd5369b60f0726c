// The processor's own PCI bridge: its windows, and the bus behind it. For board start and the start-up
// thread.
#pragma once

namespace zmx {

// Programs and prints the two inbound windows. They stay disabled: nothing on the bus masters it.
void mpc8250_pci_dump_inbound();

// Scans the bus and opens the windows to it. Empty slots raise machine checks, so that input must be off.
void mpc8250_pci_init();

}  // namespace zmx
