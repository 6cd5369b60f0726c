// What the compiler and the standard headers call behind our back. An image links no other library, so it
// carries these itself.
#include "base/assert.h"
#include "base/c_string.h"

extern "C" {

void* memcpy(void* to, const void* from, zmx::size_t size) { return zmx::memmove(to, from, size); }
void* memmove(void* to, const void* from, zmx::size_t size) { return zmx::memmove(to, from, size); }
void* memset(void* to, int value, zmx::size_t size) { return zmx::memset(to, value, size); }
int memcmp(const void* a, const void* b, zmx::size_t size) { return zmx::memcmp(a, b, size); }
zmx::size_t strlen(const char* text) { return zmx::strlen(text); }

const void* memchr(const void* start, int value, zmx::size_t size) {
  const auto* bytes = static_cast<const zmx::u8*>(start);
  for (zmx::size_t i = 0; i < size; ++i)
    if (bytes[i] == static_cast<zmx::u8>(value)) return bytes + i;
  return nullptr;
}

// NOLINTBEGIN(bugprone-reserved-identifier): the compiler chose these names.
void __cxa_pure_virtual() { zmx::panic("pure virtual call"); }
}

namespace std {

[[noreturn]] void __throw_out_of_range_fmt(const char* format, ...) { zmx::panic("%s", format); }

}  // namespace std
// NOLINTEND(bugprone-reserved-identifier)
