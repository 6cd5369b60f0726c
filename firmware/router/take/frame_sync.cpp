/*
 * Attaches one handler to the FPGA's interrupts and dispatches the pending causes through a table.
 * Frame causes advance the reference counts, and switching points pass those counts to the router
 * and to the hardware control. All of this runs in interrupt context, and the router takes part
 * once it is published.
 */
#include "router/take/frame_sync.h"

#include "board/address_map.h"
#include "board/serial/fpga_uart.h"
#include "kernel/interrupts.h"
#include "router/cards/zmx_router.h"
#include "router/config/config_manager.h"
#include "router/flink/fpga_interrupts.h"
#include "router/flink/link.h"
#include "router/flink/straps.h"
#include "router/take/control_hooks.h"
#include "router/take/entry_points.h"
#include "router/take/references.h"

namespace zmx {
namespace {

constexpr int FPGA_INTERRUPT_SOURCES[] = {INTR_SOURCE_IRQ0 + 1, INTR_SOURCE_IRQ0 + 2};
constexpr int FPGA_INTERRUPT_LEVEL = 12;

constexpr Register<u32> FRAME_SYNC_TIMERS[] = {{0x1F88}, {0x1F8C}};
constexpr u32 FRAME_SYNC_TIMER_VALUE = 660066;

// This controller tells the others its counts, once a second.
constexpr u8 COUNT_MASTER_ADDRESS = 0;
constexpr u32 ANNOUNCED_COUNT = 1;

void on_frame(u32 index) {
  const auto reference = static_cast<TSwitchReference>(index);
  // Must come before `get_ref_frame`, or the router would be given the count of the previous
  // frame.
  count_reference_frame(reference);
  if (CZMXRouter* router = published_router()) {
    const u32 count = get_ref_frame(reference);
    router->multimaster().OnFrameSync(reference, count);
    if (controller_address() == COUNT_MASTER_ADDRESS && count == ANNOUNCED_COUNT)
      router->multimaster().SendRefSync(reference, count);
  }
  // Stands outside the test for the router, so the configuration manager is ticked even before
  // there is one.
  if (reference == REFERENCE_50HZ) CZMXConfigManager::GetInstance().Tick();
}

void on_switching_point(u32 index) {
  const auto reference = static_cast<TSwitchReference>(index);
  const u32 count = get_ref_frame(reference);
  if (CZMXRouter* router = published_router()) router->multimaster().OnSwitchPoint(reference, count);
  // Runs without a published router too.
  hw_control_tick(reference, count);
}

void on_uart_receive(u32 channel) { fpgaUartGet(channel)->rx_interrupt(); }
void on_uart_transmit(u32 channel) { fpgaUartGet(channel)->tx_interrupt(); }

struct Cause {
  u32 bit;
  void (*serve)(u32 unit);
  u32 unit;
};

// In the order of service: a frame must be counted before its switching point.
constexpr Cause CAUSES[] = {
    {0, receiveAndFrameFLnk, 0},
    {2, receiveAndFrameFLnk, 1},
    {4, on_uart_receive, 7},
    {5, on_uart_transmit, 7},
    {6, on_uart_receive, 8},
    {7, on_uart_transmit, 8},
    {8, on_uart_receive, 1},
    {9, on_uart_transmit, 1},
    {10, on_uart_receive, 2},
    {11, on_uart_transmit, 2},
    {12, on_uart_receive, 3},
    {13, on_uart_transmit, 3},
    {14, on_uart_receive, 4},
    {15, on_uart_transmit, 4},
    {16, on_frame, REFERENCE_50HZ},
    {17, on_frame, REFERENCE_60HZ},
    {26, on_switching_point, REFERENCE_50HZ},
    {27, on_switching_point, REFERENCE_60HZ},
    {18, on_uart_receive, 0},
    {19, on_uart_transmit, 0},
};

// Derived from the table, so a cause is enabled exactly when it has a handler. Bits 1 and 3, for
// example, stay off.
constexpr u32 ALL_CAUSES = [] {
  u32 bits = 0;
  for (const Cause& cause : CAUSES) bits |= 1u << cause.bit;
  return bits;
}();

void frame_sync_isr(void* /*unused*/) {
  // The causes stay masked until the whole pass is done.
  fpga.Write(FPGA_INTERRUPT_ENABLE, 0);
  const u32 status = fpga.Read(FPGA_INTERRUPT_STATUS);
  for (const Cause& cause : CAUSES) {
    // The table's order decides, not the bit's number or its arrival. With bits 17 and 27 both
    // set, the 60 Hz frame is counted first and its switching point sees the new count.
    if ((status >> cause.bit & 1) != 0) cause.serve(cause.unit);
  }
  fpga.Write(FPGA_INTERRUPT_ENABLE, ALL_CAUSES);
}

}  // namespace

void frame_sync_init() {
  // Both sources share the handler, which needs no argument because it learns the causes from the
  // status register.
  for (const int source : FPGA_INTERRUPT_SOURCES)
    intr_enable(intr_attach(source, FPGA_INTERRUPT_LEVEL, frame_sync_isr, nullptr));
  fpga.Write(FPGA_START_HOLD, 0);
  for (const Register<u32> timer : FRAME_SYNC_TIMERS) fpga.Write(timer, FRAME_SYNC_TIMER_VALUE);
  // Uses the stored address, so `read_controller_address` must have run before. While the address
  // is unknown, no controller becomes master here.
  if (controller_address() == COUNT_MASTER_ADDRESS) frame_sync_set_master(true);
  // Comes last, when handlers, timers and master state are in place, since interrupts may arrive
  // from here on.
  fpga.Write(FPGA_INTERRUPT_ENABLE, ALL_CAUSES);
}

}  // namespace zmx
