/*
 * Cuts a name to 16 bytes on its way into the settings store, and terminates whatever is read back
 * within the caller's buffer.
 */
#include "router/cards/product_name.h"

#include <algorithm>

#include "base/c_string.h"
#include "storage/settings/settings.h"

namespace zmx {

bool set_product_name(const char* text) {
  return settings_write(text, std::min(strlen(text) + 1, PRODUCT_NAME_SIZE), PRESET_ROUTER_NAME) == 0;
}

bool get_product_name(char* buffer, size_t size) {
  if (size == 0) return false;
  // A negative result counts as length 0, which gives an empty text and false.
  const int length = std::max(settings_read(buffer, size, PRESET_ROUTER_NAME), 0);
  buffer[std::min(static_cast<size_t>(length), size - 1)] = '\0';
  return buffer[0] != '\0';
}

}  // namespace zmx
