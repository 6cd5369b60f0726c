// The driver for Intel P3x parts, which are programmed through a write buffer.
#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "storage/flash/intel_flash.h"

namespace zmx {
namespace {

constexpr u32 SMALL_BLOCK = 0x10000;
constexpr u32 LARGE_BLOCK = 0x40000;
constexpr u32 BOOT_AREA_END = 0x20000;
constexpr u32 MAIN_AREA = 0x40000;

constexpr u32 LOCK_STATUS_WORD = 2;

constexpr size_t CFI_SIZE = 45;
constexpr size_t CFI_SIGNATURE_OFFSET = 0x10;
constexpr std::string_view CFI_SIGNATURE = "QRY";
constexpr size_t CFI_BUFFER_EXPONENT = 0x2A;  // One part's buffer holds two to this power bytes.

// The word count travels as a command byte, so no more than 256 words of a larger buffer are used.
constexpr u8 SMALLEST_BUFFER_EXPONENT = 1;
constexpr u8 LARGEST_BUFFER_EXPONENT = 9;
constexpr u32 DEFAULT_BUFFER_SIZE = 128;

class IntelP3x final : public IntelFlash {
 public:
  bool Attach(u32 base) override {
    if (Identify(base, PARTS) == nullptr) return false;
    buffer_size_ = QueryBufferSize();
    for (u32 offset = 0; offset < Size(); offset += BlockSize(offset))
      SetLock(offset, offset < BOOT_AREA_END ? LOCK_DOWN : LOCK);
    Command(0, READ_ARRAY);
    return true;
  }

  u32 BlockSize(u32 offset) const override { return offset < MAIN_AREA ? SMALL_BLOCK : LARGE_BLOCK; }

  bool Program(u32 offset, std::span<const u8> data) override {
    const u32 first = offset - offset % WORD_SIZE;
    Command(first, CLEAR_STATUS);
    bool good = true;
    while (good && !data.empty()) {
      const auto length =
          static_cast<u32>(std::min<size_t>(data.size(), buffer_size_ - offset % buffer_size_));
      good = ProgramBuffer(offset, data.first(length));
      offset += length;
      data = data.subspan(length);
    }
    Command(first, READ_ARRAY);
    return good;
  }

 private:
  static constexpr std::array<Part, 4> PARTS = {{
      {INTEL, 0x8820, 0x1000000},
      {INTEL, 0x881A, 0x1000000},
      {INTEL, 0x881B, 0x2000000},
      {INTEL, 0x891C, 0x4000000},
  }};

  u32 QueryBufferSize() const {
    Command(0, READ_QUERY);
    std::array<u8, CFI_SIZE> cfi;
    bool agreed = true;
    for (u32 i = 0; i < CFI_SIZE; ++i) {
      const u32 word = Read(i * WORD_SIZE);
      cfi[i] = FirstPartsByte(word);
      agreed = agreed && PartsAgree(word);
    }
    if (agreed &&
        text_of(std::span(cfi).subspan(CFI_SIGNATURE_OFFSET, CFI_SIGNATURE.size())) == CFI_SIGNATURE)
      return 2u << std::clamp(cfi[CFI_BUFFER_EXPONENT], SMALLEST_BUFFER_EXPONENT, LARGEST_BUFFER_EXPONENT);
    puts("CFI data not available");
    return DEFAULT_BUFFER_SIZE;
  }

  // These parts need the lock status read first, and the two cycles close together.
  void SetLock(u32 offset, Opcode lock) const override {
    const CriticalSection critical;
    Command(offset, READ_IDENTIFIER);
    Read(offset + LOCK_STATUS_WORD * WORD_SIZE);
    Command(offset, LOCK_SETUP);
    Command(offset, lock);
  }

  // The data lies within one buffer-aligned range.
  bool ProgramBuffer(u32 offset, std::span<const u8> data) const {
    const u32 buffer = offset - offset % buffer_size_;
    const u32 first_word = offset / WORD_SIZE;
    const auto last_word = static_cast<u32>((offset + data.size() - 1) / WORD_SIZE);

    Command(buffer, PROGRAM_BUFFER);
    if (!Succeeds(buffer, PROGRAM_TIME_LIMIT_US)) return false;
    Command(buffer, static_cast<u8>(last_word - first_word));
    for (u32 word = first_word; word <= last_word; ++word)
      Write(word * WORD_SIZE, WordOf(word * WORD_SIZE, offset, data));
    Command(buffer, CONFIRM);
    return Succeeds(buffer, PROGRAM_TIME_LIMIT_US);
  }

  u32 buffer_size_ = 0;  // Of both parts together.
};

IntelP3x driver;

}  // namespace

flash_driver& intel_p3x_driver() { return driver; }

}  // namespace zmx
