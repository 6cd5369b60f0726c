// The only way to a device: reads and writes at a bus address, in the processor's (big-endian) byte order.
// Callable from any context. An access to nothing is a machine check.
#pragma once

#include "arch/types.h"

namespace zmx {
namespace bus {

// The address is physical, or one that `io_map` returned.
u8 read8(u32 address);
u16 read16(u32 address);
u32 read32(u32 address);
void write8(u32 address, u8 value);
void write16(u32 address, u16 value);
void write32(u32 address, u32 value);

// Memory that a device reaches by DMA comes from `pmem_alloc`; these convert between its two names.
void* to_pointer(u32 physical_address);
u32 to_address(const void* pointer);

inline constexpr u32 CACHE_LINE_SIZE = 32;
void cache_write_back(const void* start, size_t size);  // Before a device reads the bytes.
void cache_invalidate(void* start, size_t size);        // Before a device writes them.

}  // namespace bus

// A register of width T, by its byte offset within its block.
template <typename T>
struct Register {
  u32 offset;

  // The same register of a later unit, or a later entry of a table.
  constexpr Register operator+(u32 bytes) const { return {offset + bytes}; }
};

// The registers of one device, at a base address.
class RegisterBlock {
  template <typename T>
  struct Exactly {
    using Type = T;
  };

 public:
  constexpr RegisterBlock() = default;
  constexpr explicit RegisterBlock(u32 base) : base_(base) {}

  constexpr u32 base() const { return base_; }
  constexpr RegisterBlock At(u32 offset) const { return RegisterBlock(base_ + offset); }

  u8 Read(Register<u8> r) const { return bus::read8(base_ + r.offset); }
  u16 Read(Register<u16> r) const { return bus::read16(base_ + r.offset); }
  u32 Read(Register<u32> r) const { return bus::read32(base_ + r.offset); }
  void Write(Register<u8> r, u8 value) const { bus::write8(base_ + r.offset, value); }
  void Write(Register<u16> r, u16 value) const { bus::write16(base_ + r.offset, value); }
  void Write(Register<u32> r, u32 value) const { bus::write32(base_ + r.offset, value); }

  // Read, change, write. Not atomic: a register that threads share needs a lock around these.
  template <typename T>
  void Modify(Register<T> r, typename Exactly<T>::Type mask, typename Exactly<T>::Type value) const {
    Write(r, static_cast<T>((Read(r) & ~mask) | (value & mask)));
  }
  template <typename T>
  void SetBits(Register<T> r, typename Exactly<T>::Type bits) const {
    Modify(r, bits, bits);
  }
  template <typename T>
  void ClearBits(Register<T> r, typename Exactly<T>::Type bits) const {
    Modify(r, bits, 0);
  }

 private:
  u32 base_ = 0;
};

}  // namespace zmx
