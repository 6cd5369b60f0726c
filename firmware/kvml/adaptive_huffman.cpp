/*
 * Turns bytes into adaptive Huffman codes and back, through a small store of bits that carries
 * over between calls. Each direction starts with its own init; the encoder's queues the four
 * header bytes as bits, and the end symbol stops the decoder. Both sides change the model only
 * after a byte is coded or decoded, so a code is read with the same tree that made it.
 */
#include "kvml/adaptive_huffman.h"

#include "base/bytes.h"

namespace zmx {
namespace {

using enum CodecStep::Status;

constexpr u32 HEADER_BYTES = 4;
constexpr u32 BYTE_BITS = 8;

void start(AdaptiveHuffman& coder) {
  coder.model.Reset();
  coder.bits = coder.bit_count = 0;
  coder.finished = false;
}

void put_bits(AdaptiveHuffman& coder, HuffmanModel::Code code) {
  coder.bits = coder.bits << code.length | code.bits;
  coder.bit_count += code.length;
}

// Bits above `bit_count` are stale and stay in place, so the mask is needed. With 10110 held,
// taking two gives 10 and leaves 110.
u8 take_bits(AdaptiveHuffman& coder, u32 count) {
  coder.bit_count -= count;
  return static_cast<u8>(coder.bits >> coder.bit_count & ((1u << count) - 1));
}

// Whether every whole byte went out, so that there is room for another code.
bool flush_bytes(AdaptiveHuffman& coder, BigEndianWriter& out) {
  while (coder.bit_count >= BYTE_BITS && out.Remaining() > 0) out.U8(take_bits(coder, BYTE_BITS));
  return coder.bit_count < BYTE_BITS;
}

// Called with fewer than eight bits held, so the longest case, 7 held, a code of 47 and 8 plain
// bits, makes 62 and fits the 64.
void encode_byte(AdaptiveHuffman& coder, u8 byte) {
  if (coder.model.HasLeaf(byte)) {
    put_bits(coder, coder.model.CodeOf(byte));
  } else {
    put_bits(coder, coder.model.CodeOf(HuffmanModel::NYT));
    put_bits(coder, {byte, BYTE_BITS});
  }
  coder.model.Update(byte);
}

// Whether so many bits, at most eight, are now held.
bool hold_bits(AdaptiveHuffman& coder, u32 count, BigEndianReader& in) {
  if (coder.bit_count < count && in.Remaining() > 0) put_bits(coder, {in.U8(), BYTE_BITS});
  return coder.bit_count >= count;
}

// False when the input runs out first. The node that was reached is kept for the next call.
bool decode_symbol(AdaptiveHuffman& coder, BigEndianReader& in, u16& symbol) {
  const HuffmanModel& model = coder.model;
  while ((symbol = model.SymbolOf(coder.node)) == HuffmanModel::INTERNAL_NODE) {
    if (!hold_bits(coder, 1, in)) return false;
    coder.node = model.Child(coder.node, take_bits(coder, 1) != 0);
  }
  if (symbol != HuffmanModel::NYT) return true;
  // The node stays on NYT when the eight bits are not there yet, so the next call skips the walk
  // and comes straight back here.
  if (!hold_bits(coder, BYTE_BITS, in)) return false;
  symbol = take_bits(coder, BYTE_BITS);
  return true;
}

}  // namespace

void ahuff_init_encoder(AdaptiveHuffman& coder) {
  start(coder);
  put_bits(coder, {0, HEADER_BYTES * BYTE_BITS});
}

CodecStep ahuff_encode(AdaptiveHuffman& coder, std::span<const u8> in, std::span<u8> out) {
  BigEndianReader plain(in);
  BigEndianWriter coded(out);
  while (flush_bytes(coder, coded) && plain.Remaining() > 0) encode_byte(coder, plain.U8());
  return {plain.Position(), coded.Position()};
}

size_t ahuff_finish(AdaptiveHuffman& coder, std::span<u8> out) {
  BigEndianWriter coded(out);
  if (flush_bytes(coder, coded) && !coder.finished) {
    coder.finished = true;
    put_bits(coder, coder.model.CodeOf(HuffmanModel::END_SYMBOL));
    // With 11 bits held, five zeros make two whole bytes; with 16, eight more make three, so no
    // part of a byte is left behind.
    put_bits(coder, {0, BYTE_BITS - coder.bit_count % BYTE_BITS});
    flush_bytes(coder, coded);
  }
  return coded.Position();
}

void ahuff_init_decoder(AdaptiveHuffman& coder) {
  start(coder);
  coder.header_left = HEADER_BYTES;
  coder.node = coder.model.root();
}

CodecStep ahuff_decode(AdaptiveHuffman& coder, std::span<const u8> in, std::span<u8> out) {
  BigEndianReader coded(in);
  BigEndianWriter plain(out);
  for (; coder.header_left > 0 && coded.Remaining() > 0; --coder.header_left)
    if (coded.U8() != 0) return {coded.Position(), 0, INVALID};

  u16 symbol = 0;
  // Room is checked before decoding, as a decoded symbol could not be put back.
  while (!coder.finished && plain.Remaining() > 0 && decode_symbol(coder, coded, symbol)) {
    coder.finished = symbol == HuffmanModel::END_SYMBOL;
    if (coder.finished) break;
    plain.U8(static_cast<u8>(symbol));
    coder.model.Update(symbol);
    coder.node = coder.model.root();
  }
  return {coded.Position(), plain.Position(), coder.finished ? COMPLETE : PARTWAY};
}

}  // namespace zmx
