// The memory and string functions of the C library. They keep no state.
#pragma once

#include "arch/types.h"

namespace zmx {

void* memmove(void* destination, const void* source, size_t size);
inline void* memcpy(void* destination, const void* source, size_t size) {
  return memmove(destination, source, size);
}
void* memset(void* destination, int value, size_t size);
int memcmp(const void* a, const void* b, size_t size);

size_t strlen(const char* text);
size_t strnlen(const char* text, size_t limit);
char* strcpy(char* destination, const char* source);
char* strncpy(char* destination, const char* source, size_t size);  // Zero-fills; may not terminate.
char* strcat(char* destination, const char* source);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t limit);
int strcasecmp(const char* a, const char* b);
int strncasecmp(const char* a, const char* b, size_t limit);  // 0 when either is null.
const char* strchr(const char* p, int character);
const char* strrchr(const char* p, int character);

}  // namespace zmx
