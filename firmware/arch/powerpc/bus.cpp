// The card's bus. A pointer is a physical address, since main memory is mapped to itself.
#include "arch/bus.h"

namespace zmx::bus {
namespace {

// A device sees accesses in program order, and the memory writes before them, only across a barrier.
void barrier() { asm volatile("sync" : : : "memory"); }

template <typename T>
T read(u32 address) {
  const T value = *reinterpret_cast<const volatile T*>(address);
  barrier();
  return value;
}

template <typename T>
void write(u32 address, T value) {
  barrier();
  *reinterpret_cast<volatile T*>(address) = value;
  asm volatile("eieio" : : : "memory");
}

template <typename Operation>
void for_each_cache_line(const void* start, size_t size, Operation operation) {
  const u32 end = to_address(start) + size;
  for (u32 line = to_address(start) / CACHE_LINE_SIZE * CACHE_LINE_SIZE; line < end; line += CACHE_LINE_SIZE)
    operation(line);
  barrier();
}

}  // namespace

u8 read8(u32 address) { return read<u8>(address); }
u16 read16(u32 address) { return read<u16>(address); }
u32 read32(u32 address) { return read<u32>(address); }
void write8(u32 address, u8 value) { write(address, value); }
void write16(u32 address, u16 value) { write(address, value); }
void write32(u32 address, u32 value) { write(address, value); }

void* to_pointer(u32 physical_address) { return reinterpret_cast<void*>(physical_address); }
u32 to_address(const void* pointer) { return reinterpret_cast<u32>(pointer); }

void cache_write_back(const void* start, size_t size) {
  for_each_cache_line(start, size, [](u32 line) { asm volatile("dcbst 0, %0" : : "r"(line) : "memory"); });
}

// Flushed and not just dropped: the first and the last line may hold a neighbour's bytes too.
void cache_invalidate(void* start, size_t size) {
  for_each_cache_line(start, size, [](u32 line) { asm volatile("dcbf 0, %0" : : "r"(line) : "memory"); });
}

}  // namespace zmx::bus
