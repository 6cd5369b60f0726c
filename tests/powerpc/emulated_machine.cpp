#include "tests/powerpc/emulated_machine.h"

#include "arch/exceptions.h"
#include "arch/mpc8270.h"
#include "kernel/console_uart.h"
#include "kernel/panic.h"

namespace zmx {
namespace {

constexpr RegisterBlock ports{0x80000000};
constexpr Register<u8> UART_DATA{0x3F8};
constexpr Register<u8> UART_INTERRUPTS{0x3F9};
constexpr u8 WHEN_TRANSMITTER_EMPTY = 2;
constexpr Register<u8> CONTROLLER_COMMAND{0x20};
constexpr Register<u8> CONTROLLER_MASK{0x21};
constexpr u8 ONLY_THE_UART = 0xEF;
constexpr Register<u8> KEYBOARD_COMMAND{0x64};
constexpr u8 RESET_MACHINE = 0xFE;

constexpr u32 EXTERNAL_VECTOR = 0x500;
constexpr Register<u32> SIPNR_H{0x10C08};

}  // namespace

void cn_smc_init(u32 /*baud*/) {}
void condev_init(u32 /*baud*/) {}
bool condev_putc_raw(u8 byte) { return ports.Write(UART_DATA, byte), true; }

void watchdog_kick() {}
void machine_check_report() {}

// The emulator ends when the machine is reset.
void watchdog_stop() { ports.Write(KEYBOARD_COMMAND, RESET_MACHINE); }

// The UART's transmitter is always empty, so enabling its interrupt raises it.
void test::request_interrupt(int source) {
  internal_registers.Write(SIPNR_H, 0x80000000 >> source);
  ports.Write(CONTROLLER_COMMAND, 0x12);  // Alone, edge-triggered; its vector base and its mask follow.
  ports.Write(CONTROLLER_MASK, 0);
  ports.Write(CONTROLLER_MASK, ONLY_THE_UART);
  ports.Write(UART_INTERRUPTS, WHEN_TRANSMITTER_EMPTY);
}

// NOLINTBEGIN(bugprone-reserved-identifier): the linker chose these names.
extern "C" void __real_exception_dispatch(u32 vector, ExceptionFrame* frame);

// The card's interrupt mask does not reach this machine's controller, so the request is withdrawn here.
extern "C" void __wrap_exception_dispatch(u32 vector, ExceptionFrame* frame) {
  if (vector == EXTERNAL_VECTOR) ports.Write(CONTROLLER_MASK, 0xFF);
  __real_exception_dispatch(vector, frame);
}
// NOLINTEND(bugprone-reserved-identifier)

}  // namespace zmx
