// What an ATA device says of itself, and the transfer modes that follow from it. No I/O but the printing.
#pragma once

#include <array>
#include <span>

#include "base/bounded_string.h"

namespace zmx {

inline constexpr u32 ATA_SECTOR_SIZE = 512;

// The highest mode of each kind.
struct AtaModes {
  static constexpr int NONE = -1;

  int pio = 0;
  int dma = NONE;
  int ultra_dma = NONE;
};

// The fastest that both can do.
AtaModes common_modes(const AtaModes& a, const AtaModes& b);

// Ends the line that the caller began.
void print_modes(const AtaModes& modes);

class AtaIdentity {
 public:
  AtaIdentity() = default;  // That of no device: it has no sectors.
  explicit AtaIdentity(std::span<const u8, ATA_SECTOR_SIZE> answer);

  u32 sectors() const;
  u16 cylinders() const;
  u8 heads() const;
  u8 sectors_per_track() const;
  AtaModes modes() const;

  void Print() const;

 private:
  BoundedString<40> Text(size_t first_word, size_t word_count) const;
  void PrintWords() const;

  std::array<u16, ATA_SECTOR_SIZE / 2> words_{};
};

}  // namespace zmx
