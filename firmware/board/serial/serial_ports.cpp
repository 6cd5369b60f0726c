/*
 * Maps port numbers to statically allocated devices and to the UARTs or pipe ends behind them.
 * `serial_port_bind` prepares a device and then joins it to its hardware; the other functions only
 * look things up by the same number ranges. Ports of SCC and FPGA share one array of buffered
 * devices, while a pipe end is a device in itself.
 */
#include "board/serial/serial_ports.h"

#include "base/assert.h"
#include "board/serial/buffered_serial_port.h"
#include "board/serial/fpga_uart.h"
#include "board/serial/scc_uart.h"
#include "board/serial/soft_pipe_uart.h"

namespace zmx {
namespace {

constexpr u32 FIRST_SCC_PORT = 1;
constexpr u32 FIRST_FPGA_PORT = FIRST_SCC_PORT + SCC_PORT_COUNT;
// The ranges follow from the counts: SCC from 1, FPGA from 5, pipe from 14. Port 7 is thus FPGA
// channel 2 and buffered device 6.
constexpr u32 FIRST_PIPE_PORT = FIRST_FPGA_PORT + FPGA_UART_COUNT;

std::array<BufferedSerialPort, SCC_PORT_COUNT + FPGA_UART_COUNT> buffered_ports;
std::array<SccUart, SCC_PORT_COUNT> scc_uarts;
std::array<SoftPipeUart, 2> pipe_ends;
static_assert(buffered_ports.size() + pipe_ends.size() == SERIAL_PORT_COUNT);

BufferedSerialPort& buffered_port(u32 port) { return buffered_ports[port - FIRST_SCC_PORT]; }

void bind_scc(u32 port) {
  const u32 index = port - FIRST_SCC_PORT;
  // The channel must be chosen before the port is attached, here and for the FPGA.
  scc_uarts[index].set_channel(index);
  buffered_port(port).attach(scc_uarts[index]);
}

void bind_fpga_channel(u32 port) {
  const u32 channel = port - FIRST_FPGA_PORT;
  FpgaUart& uart = *fpgaUartGet(channel);
  uart.set_channel(channel);
  buffered_port(port).attach(uart);
}

// Joins one direction only: this end can write once it has its peer, and the other end needs a
// binding of its own.
void bind_pipe_end(u32 port) {
  const u32 end = port - FIRST_PIPE_PORT;
  pipe_ends[end].set_peer(pipe_ends[1 - end]);
}

}  // namespace

SerialDevice& serial_port(u32 port) {
  ZMX_ASSERT(port >= FIRST_SCC_PORT && port <= SERIAL_PORT_COUNT);
  if (port >= FIRST_PIPE_PORT) return pipe_ends[port - FIRST_PIPE_PORT];
  return buffered_port(port);
}

SerialDevice& serial_port_bind(u32 port, const LineSettings& settings) {
  SerialDevice& device = serial_port(port);
  device.init();
  device.set_line(settings);
  if (port >= FIRST_PIPE_PORT)
    bind_pipe_end(port);
  else if (port >= FIRST_FPGA_PORT)
    bind_fpga_channel(port);
  else
    bind_scc(port);
  return device;
}

HwUart& serial_port_uart(u32 port) {
  ZMX_ASSERT(port >= FIRST_SCC_PORT && port < FIRST_PIPE_PORT);
  if (port >= FIRST_FPGA_PORT) return *fpgaUartGet(port - FIRST_FPGA_PORT);
  return scc_uarts[port - FIRST_SCC_PORT];
}

// Counts occasions, not bytes: an FPGA block of up to 512 bytes that is dropped adds one.
u32 serial_port_overruns(u32 port) {
  ZMX_ASSERT(port >= FIRST_SCC_PORT && port <= SERIAL_PORT_COUNT);
  if (port >= FIRST_PIPE_PORT) return 0;  // The pipe makes its writer wait instead.
  if (port >= FIRST_FPGA_PORT) return fpgaUartGet(port - FIRST_FPGA_PORT)->overruns();
  return scc_uarts[port - FIRST_SCC_PORT].overruns();
}

}  // namespace zmx
