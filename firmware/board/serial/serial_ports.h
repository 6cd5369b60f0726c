// The card's 15 serial ports, by number, and the hardware behind each. Start-up binds them; each device then
// does its own locking.
//
//   1-4    S1-S4        SCC1-SCC4
//   5-13   S5, T1-T4, F1, F2, FT1, FT2: channels 0-8 of the FPGA
//   14-15  SC-P, FC-P   the two ends of the software pipe
#pragma once

#include "board/serial/serial_device.h"

namespace zmx {

class HwUart;

inline constexpr u32 SCC_PORT_COUNT = 4;
inline constexpr u32 SERIAL_PORT_COUNT = 15;

// The number must be one of those above. The device works once it has been bound.
SerialDevice& serial_port(u32 port);

// Initialises the port's device and joins it to its UART, or to the other end of the pipe. Once for each.
SerialDevice& serial_port_bind(u32 port, const LineSettings& settings = {});

// The channel behind one of ports 1-13, for a caller that waits for its event.
HwUart& serial_port_uart(u32 port);

// How often received bytes were lost for want of room.
u32 serial_port_overruns(u32 port);

}  // namespace zmx
