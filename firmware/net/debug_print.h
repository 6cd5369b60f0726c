// The stack's diagnostic print: a console line that begins with the time of day and the calling thread.
#pragma once

#include <cstdarg>

namespace zmx {

[[gnu::format(printf, 1, 2)]] void net_printf(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void net_debugf(const char* format, va_list arguments);

}  // namespace zmx
