// The name that the front display shows, as kept in the settings store. Any thread.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr size_t PRODUCT_NAME_SIZE = 16;
inline constexpr char DEFAULT_PRODUCT_NAME[] = "ZMX 3G";

// A text that is too long is stored cut, and without its terminator.
bool set_product_name(const char* text);

// The text is always terminated. False when no name is stored, or an empty one.
bool get_product_name(char* buffer, size_t size);

}  // namespace zmx
