/*
 * Sends each output byte to a selectable device routine and then to an optional tap, and takes
 * input from a hooked source or the UART. Whole writes and single characters meet in one function
 * that expands line feeds, so device and tap see the same bytes. Hooks and routine are plain
 * shared pointers, and null means absent.
 */
#include "kernel/console.h"

#include "base/assert.h"
#include "kernel/console_uart.h"
#include "kernel/critical_section.h"

namespace zmx {
namespace {

constexpr u32 CONSOLE_BAUD = 115200;

// Null until a device is initialised and again once output is disabled; bytes then reach the tap
// alone.
bool (*output_routine)(u8 byte);
void (*output_tap)(char byte);
void (*prewrite_hook)(const char* buffer, int length);
void (*before_byte)();
void (*after_byte)();
bool (*poll_hook)();
int (*getc_hook)();

bool putc_with_device_hooks(u8 byte) {
  if (before_byte != nullptr) before_byte();
  const bool sent = condev_putc_raw(byte);
  // The after hook runs only for a byte that went out, so it cannot be relied on to undo the
  // before hook.
  if (sent && after_byte != nullptr) after_byte();
  return sent;
}

void emit(char byte) {
  if (output_routine != nullptr) output_routine(static_cast<u8>(byte));
  if (output_tap != nullptr) output_tap(byte);
}

}  // namespace

void cninit(int device, int /*channel*/) {
  if (device == CONSOLE_SMC) {
    cn_smc_init(CONSOLE_BAUD);
    // Installed only after the UART is set up, so no byte reaches it half configured.
    output_routine = putc_with_device_hooks;
  } else if (device == CONSOLE_POLLED) {
    condev_init(CONSOLE_BAUD);
    output_routine = condev_putc_raw;
  } else {
    ZMX_ASSERT(0 && "Passed invalid console device");
  }
}

void cnputc(int byte) {
  // Keeps the carriage return and its line feed together.
  const CriticalSection critical;
  if (byte == '\n') emit('\r');
  emit(static_cast<char>(byte));
}

void cnwrite(const char* buffer, int length) {
  // The section in cnputc nests inside this one, so interrupts stay off for the whole buffer and
  // writes do not mix.
  const CriticalSection critical;
  if (prewrite_hook != nullptr) prewrite_hook(buffer, length);
  for (int i = 0; i < length; ++i) cnputc(buffer[i]);
}

void cn_set_output_tap(void (*tap)(char byte)) { output_tap = tap; }
void cn_clear_output_tap() { output_tap = nullptr; }
void cn_set_prewrite_hook(void (*hook)(const char* buffer, int length)) { prewrite_hook = hook; }
void cn_disable_output() { output_routine = nullptr; }

void cn_set_device_hooks(void (*before)(), void (*after)()) {
  before_byte = before;
  after_byte = after;
}

bool condev_poll() { return console_uart_has_byte() || (poll_hook != nullptr && poll_hook()); }

int condev_getc() {
  for (;;) {
    // Both hooks are needed here; with only one set, input comes from the UART alone.
    if (poll_hook != nullptr && getc_hook != nullptr && poll_hook()) return getc_hook();
    if (console_uart_has_byte()) return console_uart_take_byte();
  }
}

void condev_set_poll_hook(bool (*hook)()) { poll_hook = hook; }
void condev_set_getc_hook(int (*hook)()) { getc_hook = hook; }

}  // namespace zmx
