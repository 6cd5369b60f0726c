// SMC1 as the console's UART, one byte at a time by polling, so that it works before the kernel and inside a
// panic. The console serialises its callers.
#pragma once

#include "arch/types.h"

namespace zmx {

// The same UART, with its descriptors in one or the other area of dual-port RAM.
void cn_smc_init(u32 baud);
void condev_init(u32 baud);

// False when the transmitter is stuck; it then costs each byte ten seconds at most, and hangs nothing.
bool condev_putc_raw(u8 byte);

bool console_uart_has_byte();
u8 console_uart_take_byte();  // There must be one.

}  // namespace zmx
