// The one formatting engine, and the routines that print into a buffer or a caller's sink. No shared state.
//
// It differs from the standard's: the precision limits only "%s"; "%q" and "%ll" are 64-bit and "%l" prints
// 32 bits; "%p" has no prefix; "%b" is binary and "%z" base 64; there is no floating point.
#pragma once

#include <cstdarg>

#include "arch/types.h"

namespace zmx {

// Receives `size` x `count` bytes.
using FormatCallback = int (*)(const char* chunk, int size, int count, void* context);

struct FormatOutput {
  static constexpr int UNBOUNDED = -1;

  FormatCallback callback = nullptr;  // Gets each full buffer and the rest; without one, the excess is lost.
  void* context = nullptr;
  char* buffer = nullptr;
  int fill = 0;
  int limit = 0;
  int count = 0;  // Characters produced, stored or not.
};

// All return the length of the whole text, even where it was cut.
[[gnu::format(printf, 2, 0)]] int vformat(FormatOutput& output, const char* format, va_list arguments);

[[gnu::format(printf, 3, 4)]] int snprintf(char* buffer, size_t size, const char* format, ...);
[[gnu::format(printf, 3, 0)]] int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
[[gnu::format(printf, 2, 3)]] int sprintf(char* buffer, const char* format, ...);
[[gnu::format(printf, 2, 0)]] int vsprintf(char* buffer, const char* format, va_list arguments);

// The callback gets the text in chunks of at most 256 bytes.
[[gnu::format(printf, 3, 4)]] int cbprintf(FormatCallback callback, void* context, const char* format, ...);
[[gnu::format(printf, 3, 0)]] int vcbprintf(FormatCallback callback, void* context, const char* format,
                                            va_list arguments);

}  // namespace zmx
