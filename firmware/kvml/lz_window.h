// The inner layer of a compressed file: records of big-endian fields, of two kinds. It does no I/O.
//
//   s16 N > 0, then N bytes     the bytes as they are
//   s16 -D < 0, u16 L > 0       L bytes copied from D bytes back, which may run into the copy itself
#pragma once

#include <span>

#include "base/ring.h"
#include "kvml/codec.h"

namespace zmx {

inline constexpr size_t LZ_WINDOW_SIZE = 65508;

// A buffer of coded bytes must hold at least this many.
inline constexpr size_t LZ_MIN_BUFFER = 5;

struct LzWindow {
  Ring<u8, LZ_WINDOW_SIZE> history;

  // The record that the decoder is in: how many bytes are left, and how far back they are (0 for a literal).
  u32 remaining = 0;
  u32 distance = 0;
};

void lzwin_init_encoder(LzWindow& window);
CodecStep lzwin_encode(LzWindow& window, std::span<const u8> in, std::span<u8> out);

void lzwin_init_decoder(LzWindow& window);
CodecStep lzwin_decode(LzWindow& window, std::span<const u8> in, std::span<u8> out);

}  // namespace zmx
