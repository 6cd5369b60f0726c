#include "board/serial/fpga_uart.h"

#include <array>

#include "board/address_map.h"
#include "board/serial/buffered_serial_port.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

// The first word of each channel's block.
constexpr std::array<u32, FPGA_UART_COUNT> BLOCKS = {80, 96, 112, 128, 144, 512, 528, 544, 560};

constexpr Register<u32> TRANSMIT_DATA = fpga_word(0);
constexpr Register<u32> CONTROL = fpga_word(1);
constexpr u32 CONTROL_ENABLE = 1;
constexpr u32 CONTROL_SEND = 2;  // Clear while the FIFO is filled.
constexpr Register<u32> TRANSMIT_LEVEL = fpga_word(2);
constexpr Register<u32> RECEIVE_DATA = fpga_word(3);
constexpr Register<u32> RESET = fpga_word(4);
constexpr Register<u32> RECEIVE_COUNT = fpga_word(5);
constexpr Register<u32> BOUND = fpga_word(6);
constexpr Register<u32> FIFO_SIZE = fpga_word(7);
constexpr Register<u32> OPTIONS = fpga_word(12);
constexpr u32 COUNT_MASK = 0xFFFF;

// Words outside their blocks that the two F-Link channels want cleared first.
struct LinkWord {
  u32 channel;
  u32 word;
};
constexpr LinkWord LINK_WORDS[] = {{5, 555}, {5, 2045}, {6, 571}};

constexpr u32 MAX_RECEIVE_BLOCK = 512;

// Four times what a full FIFO of 512 bytes takes at the FPGA's 38400 baud.
constexpr u32 EVENT_TIMEOUT_MS = 500;

std::array<FpgaUart, FPGA_UART_COUNT> uarts;

}  // namespace

FpgaUart* fpgaUartGet(u32 channel) { return channel < uarts.size() ? &uarts[channel] : nullptr; }

void FpgaUart::set_channel(u32 channel) {
  if (channel >= BLOCKS.size()) return;
  for (const LinkWord& link : LINK_WORDS)
    if (link.channel == channel) fpga.Write(fpga_word(link.word), 0);

  registers_ = fpga.At(fpga_word(BLOCKS[channel]).offset);
  registers_.Write(BOUND, 1);
  fifo_size_ = registers_.Read(FIFO_SIZE) & COUNT_MASK;
  registers_.Write(OPTIONS, 0);
}

void FpgaUart::open(BufferedSerialPort& port, const LineSettings& /*fixed by the FPGA*/) {
  port_ = &port;
  reset();
  tx_pump();
  rx_pump();
}

void FpgaUart::reset() {
  registers_.Write(RESET, 1);
  registers_.SetBits(CONTROL, CONTROL_ENABLE);
  while (sema_try_procure(&event_)) {
  }
}

void FpgaUart::tx_interrupt() {
  if (port_ == nullptr) return;
  if (port_->last_write_whole()) sema_post(&event_);
  service();
}

int FpgaUart::wait_event() {
  if (procure_within_ms(&event_, EVENT_TIMEOUT_MS)) return 0;
  if (port_ != nullptr) {
    const MutexLock hold(port_lock());
    reset();
  }
  return -1;
}

void FpgaUart::poll() {
  rx_pump();
  tx_pump();
}

void FpgaUart::rx_pump() {
  const u32 count = std::min(registers_.Read(RECEIVE_COUNT) & COUNT_MASK, MAX_RECEIVE_BLOCK);

  // A block that does not fit is read all the same, and dropped whole.
  const bool fits = port_->rx_room(count);
  if (!fits) ++overruns_;
  for (u32 i = 0; i < count; ++i) {
    const auto byte = static_cast<u8>(registers_.Read(RECEIVE_DATA));
    if (fits) port_->rx_put({&byte, 1});
  }
}

u32 FpgaUart::TransmitLevel() const { return registers_.Read(TRANSMIT_LEVEL) & COUNT_MASK; }

// A FIFO that is still sending is left alone: it interrupts when it is empty.
void FpgaUart::tx_pump() {
  if (!port_->tx_pending() || TransmitLevel() != 0) return;

  while (port_->tx_pending()) {
    const std::span<const u8> piece = port_->tx_chunk();
    const size_t count = std::min<size_t>(piece.size(), fifo_size_ - std::min(TransmitLevel(), fifo_size_));
    if (count == 0) return;

    registers_.ClearBits(CONTROL, CONTROL_SEND);
    for (const u8 byte : piece.first(count)) registers_.Write(TRANSMIT_DATA, byte);
    port_->tx_advance(count);
    port_->tx_done();  // Bytes in the FIFO need the ring no longer.
    registers_.SetBits(CONTROL, CONTROL_SEND);
  }
}

}  // namespace zmx
