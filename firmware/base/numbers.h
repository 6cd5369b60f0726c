// Text to number, as the C library does it, but 32 bits wide on every target.
#pragma once

#include "arch/types.h"

namespace zmx {

// `errno`: one word for the whole system, not one for each thread.
int& errno_location();
inline constexpr int ERRNO_OUT_OF_RANGE = 34;

// Both saturate and set `errno` on overflow. `*end`, when asked for, is `text` if there was no digit.
s32 strtol(const char* text, const char** end, int base);
u32 strtoul(const char* text, const char** end, int base);

inline s32 atol(const char* text) { return strtol(text, nullptr, 10); }
inline int atoi(const char* text) { return atol(text); }

}  // namespace zmx
