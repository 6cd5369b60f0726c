// The linker sends the firmware's fatal stops here. The card would print slowly and then reset, by which time
// the fuzzer has gone on to other inputs; these crash at once, with the guilty calls still on the stack.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zmx::test::fuzz {

[[noreturn]] void on_panic(const char* format, ...) asm("__wrap__ZN3zmx5panicEPKcz");
[[noreturn]] void on_abort() asm("__wrap__ZN3zmx5abortEv");
[[noreturn]] void on_failed_assertion(
    const char* file, int line, const char* function,
    const char* expression) asm("__wrap__ZN3zmx16assert_fail_funcEPKciS1_S1_");

void on_panic(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::fputs("panic: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputs("\n", stderr);
  va_end(arguments);
  std::abort();
}

void on_abort() { on_panic("abort"); }

void on_failed_assertion(const char* file, int line, const char* function, const char* expression) {
  on_panic("%s:%d: %s: assertion \"%s\" failed", file, line, function, expression);
}

}  // namespace zmx::test::fuzz
