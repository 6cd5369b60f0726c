// Assertions and the fatal stop. They guard our own invariants and stay on in every build; outside input
// must never reach one. The kernel supplies both functions.
#pragma once

namespace zmx {

[[noreturn, gnu::cold]] void assert_fail_func(const char* file, int line, const char* function,
                                              const char* expression);

// Prints the message, the thread table and a traceback, then resets the board. Callable from any context.
[[noreturn, gnu::cold, gnu::format(printf, 1, 2)]] void panic(const char* format, ...);

}  // namespace zmx

#define ZMX_ASSERT(expression)         \
  ((expression) ? static_cast<void>(0) \
                : ::zmx::assert_fail_func(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expression))
