// The hosted bus: every access is a board call. Addresses in the paged segment are translated first, through
// a buffer that is reloaded from the kernel's page table as the processor's is.
#include "arch/bus.h"

#include <array>

#include "arch/cpu.h"
#include "arch/hosted/board.h"

namespace zmx {
namespace {

using hosted::board;

constexpr u32 SEGMENT_SHIFT = 28;
constexpr u32 PAGE_SHIFT = 12;
constexpr u32 PAGE_OFFSET_MASK = (1 << PAGE_SHIFT) - 1;

struct Translation {
  bool valid;
  u32 page;
  u32 physical;
};

u32 paged_segments;  // One bit each.
std::array<Translation, 32> translations;

Translation& slot_of(u32 address) { return translations[(address >> PAGE_SHIFT) % translations.size()]; }

[[gnu::noinline]] u32 reload(u32 address, u32 cause) {
  for (;;) {
    if (const std::optional<u32> physical = pte_lookup(address)) {
      slot_of(address) = {.valid = true, .page = address >> PAGE_SHIFT, .physical = *physical};
      return *physical;
    }
    ExceptionFrame frame{};
    frame.dsisr = DSISR_NO_TRANSLATION | cause;
    frame.dar = address;
    hosted::take_exception(exc_dsi, frame);
  }
}

u32 translate(u32 address, u32 cause) {
  if ((paged_segments >> (address >> SEGMENT_SHIFT) & 1) == 0) return address;
  const Translation& slot = slot_of(address);
  const bool hit = slot.valid && slot.page == address >> PAGE_SHIFT;
  return (hit ? slot.physical : reload(address, cause)) | (address & PAGE_OFFSET_MASK);
}

template <typename T>
T read(u32 address) {
  const u32 value = board.read(board.board, translate(address, 0), sizeof(T));
  hosted::check_exceptions();
  return static_cast<T>(value);
}

template <typename T>
void write(u32 address, T value) {
  board.write(board.board, translate(address, DSISR_STORE), sizeof(T), value);
  hosted::check_exceptions();
}

}  // namespace

namespace bus {

u8 read8(u32 address) { return read<u8>(address); }
u16 read16(u32 address) { return read<u16>(address); }
u32 read32(u32 address) { return read<u32>(address); }
void write8(u32 address, u8 value) { write(address, value); }
void write16(u32 address, u16 value) { write(address, value); }
void write32(u32 address, u32 value) { write(address, value); }

void* to_pointer(u32 physical_address) {
  // Reaching past the memory that is fitted is a machine check, as on the card.
  if (physical_address >= board.memory_size) read8(physical_address);
  return board.memory + physical_address;
}

u32 to_address(const void* pointer) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(board.memory);
  // Image data lies where no device can reach it: give such a pointer an address that no device accepts.
  return offset < board.memory_size ? static_cast<u32>(offset) : board.memory_size;
}

void cache_write_back(const void* /*start*/, size_t /*size*/) {}
void cache_invalidate(void* /*start*/, size_t /*size*/) {}

}  // namespace bus

namespace cpu {

void set_page_table(u32 /*sdr1*/) {}

void set_segment(u32 segment, u32 value) {
  paged_segments = value != 0 ? paged_segments | 1 << segment : paged_segments & ~(1 << segment);
}

void invalidate_translation(u32 address) { slot_of(address).valid = false; }

}  // namespace cpu
}  // namespace zmx
