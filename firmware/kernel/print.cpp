/*
 * Sends formatted and plain text to the console. The formatted calls all end in `vprintf`, which
 * gives the formatter `to_console` as its sink, so `printf`, `cprintf` and `kprintf` take the same
 * path; `kputs` alone writes through `cnwrite_k`.
 */
#include "kernel/print.h"

#include "base/c_string.h"
#include "kernel/console.h"

namespace zmx {
namespace {

int to_console(const char* chunk, int size, int count, void* /*context*/) {
  // Writes size times count bytes but reports the count of items, as `fwrite` does.
  cnwrite(chunk, size * count);
  return count;
}

}  // namespace

int vprintf(const char* format, va_list arguments) {
  return vcbprintf(to_console, nullptr, format, arguments);
}
int vcprintf(const char* format, va_list arguments) { return zmx::vprintf(format, arguments); }
int vkprintf(const char* format, va_list arguments) { return zmx::vprintf(format, arguments); }

int printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = zmx::vprintf(format, arguments);
  va_end(arguments);
  return count;
}

int cprintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = vcprintf(format, arguments);
  va_end(arguments);
  return count;
}

int kprintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = vkprintf(format, arguments);
  va_end(arguments);
  return count;
}

int puts(const char* text) {
  cnwrite(text, static_cast<int>(strlen(text)));
  cnwrite("\n", 1);
  return 0;
}

int putchar(int character) {
  // Only the low byte is written, while the argument is returned whole: 0x141 prints "A" and
  // returns 0x141.
  const auto byte = static_cast<char>(character);
  cnwrite(&byte, 1);
  return character;
}

void kputs(const char* text) { cnwrite_k(text, static_cast<int>(strlen(text))); }

}  // namespace zmx
