// The storage steps of start-up, for tests that begin with the kernel alone. Call them inside a job.
#pragma once

namespace zmx::test {

// The boot flash and its files.
void StartFlash();

// That, and the settings store.
void StartSettings();

// The PCI bus, the block transport and both ATA channels. The compact flash is transport 1.
void StartAta();

// The boot flash, ATA and the file interface. "[boot]" is then mounted, and the media thread is about to try
// "[cflash]": `media_wait_mounted` waits for that to succeed.
void StartDisk();

}  // namespace zmx::test
