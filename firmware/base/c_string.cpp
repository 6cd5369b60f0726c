#include "base/c_string.h"

#include "base/assert.h"
#include "base/char_class.h"

namespace zmx {
namespace {

using Word [[gnu::may_alias]] = uintptr_t;

bool is_aligned(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % sizeof(Word) == 0; }

bool share_alignment(const void* a, const void* b) {
  return (reinterpret_cast<uintptr_t>(a) ^ reinterpret_cast<uintptr_t>(b)) % sizeof(Word) == 0;
}

void copy_upwards(u8* to, const u8* from, size_t size) {
  if (share_alignment(to, from)) {
    for (; size > 0 && !is_aligned(to); --size) *to++ = *from++;
    for (; size >= sizeof(Word); size -= sizeof(Word), to += sizeof(Word), from += sizeof(Word))
      *reinterpret_cast<Word*>(to) = *reinterpret_cast<const Word*>(from);
  }
  while (size-- > 0) *to++ = *from++;
}

void copy_downwards(u8* to, const u8* from, size_t size) {
  if (share_alignment(to, from)) {
    for (; size > 0 && !is_aligned(to + size); --size) to[size - 1] = from[size - 1];
    while (size >= sizeof(Word)) {
      size -= sizeof(Word);
      *reinterpret_cast<Word*>(to + size) = *reinterpret_cast<const Word*>(from + size);
    }
  }
  while (size-- > 0) to[size] = from[size];
}

template <typename Fold>
int compare(const char* a, const char* b, size_t limit, Fold fold) {
  for (size_t i = 0; i < limit; ++i) {
    const int difference = fold(static_cast<u8>(a[i])) - fold(static_cast<u8>(b[i]));
    if (difference != 0 || a[i] == '\0') return difference;
  }
  return 0;
}

}  // namespace

void* memmove(void* destination, const void* source, size_t size) {
  const bool overlaps_above =
      reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(source) < size;
  (overlaps_above ? copy_downwards : copy_upwards)(static_cast<u8*>(destination),
                                                   static_cast<const u8*>(source), size);
  return destination;
}

void* memset(void* destination, int value, size_t size) {
  auto* to = static_cast<u8*>(destination);
  const auto byte = static_cast<u8>(value);
  const uintptr_t word = UINTPTR_MAX / 0xFF * byte;
  for (; size > 0 && !is_aligned(to); --size) *to++ = byte;
  for (; size >= sizeof(Word); size -= sizeof(Word), to += sizeof(Word)) *reinterpret_cast<Word*>(to) = word;
  while (size-- > 0) *to++ = byte;
  return destination;
}

int memcmp(const void* a, const void* b, size_t size) {
  const auto* left = static_cast<const u8*>(a);
  const auto* right = static_cast<const u8*>(b);
  for (size_t i = 0; i < size; ++i)
    if (left[i] != right[i]) return left[i] - right[i];
  return 0;
}

size_t strnlen(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

size_t strlen(const char* text) { return strnlen(text, SIZE_MAX); }

char* strcpy(char* destination, const char* source) {
  return static_cast<char*>(memmove(destination, source, strlen(source) + 1));
}

char* strncpy(char* destination, const char* source, size_t size) {
  const size_t length = strnlen(source, size);
  memmove(destination, source, length);
  memset(destination + length, 0, size - length);
  return destination;
}

char* strcat(char* destination, const char* source) {
  memmove(destination + strlen(destination), source, strlen(source) + 1);
  return destination;
}

int strncmp(const char* a, const char* b, size_t limit) {
  return compare(a, b, limit, [](int c) { return c; });
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, SIZE_MAX); }

int strncasecmp(const char* a, const char* b, size_t limit) {
  return a != nullptr && b != nullptr ? compare(a, b, limit, tolower) : 0;
}

int strcasecmp(const char* a, const char* b) { return compare(a, b, SIZE_MAX, tolower); }

const char* strchr(const char* p, int character) {
  ZMX_ASSERT(p != nullptr);
  for (; *p != static_cast<char>(character); ++p)
    if (*p == '\0') return nullptr;
  return p;
}

const char* strrchr(const char* p, int character) {
  ZMX_ASSERT(p != nullptr);
  for (size_t i = strlen(p) + 1; i-- > 0;)
    if (p[i] == static_cast<char>(character)) return p + i;
  return nullptr;
}

}  // namespace zmx
