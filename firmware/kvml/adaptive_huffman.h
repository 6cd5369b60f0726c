// The outer layer of a compressed file: four zero bytes, then each byte's adaptive Huffman code, most
// significant bit first, then the end symbol and one to eight zero bits. It does no I/O.
#pragma once

#include <span>

#include "kvml/codec.h"
#include "kvml/huffman_model.h"

namespace zmx {

struct AdaptiveHuffman {
  HuffmanModel model;

  // The low `bit_count` bits: coded and not yet given out, or taken in and not yet decoded.
  u64 bits = 0;
  u32 bit_count = 0;
  bool finished = false;  // The end symbol has been coded.

  // Where the decoder is.
  u32 header_left = 0;
  HuffmanModel::NodeId node = 0;
};

void ahuff_init_encoder(AdaptiveHuffman& coder);
CodecStep ahuff_encode(AdaptiveHuffman& coder, std::span<const u8> in, std::span<u8> out);

// Ends the stream. Returns the bytes produced; call it until there are none.
size_t ahuff_finish(AdaptiveHuffman& coder, std::span<u8> out);

void ahuff_init_decoder(AdaptiveHuffman& coder);
CodecStep ahuff_decode(AdaptiveHuffman& coder, std::span<const u8> in, std::span<u8> out);

}  // namespace zmx
