#include "base/sha256.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"

namespace zmx {
namespace {

// The fractions of the cube roots of the first 64 primes.
constexpr std::array<u32, 64> ROUND_CONSTANTS = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

class Hmac {
 public:
  explicit Hmac(std::span<const u8> key) {
    std::array<u8, Sha256::BLOCK_SIZE> block{};
    if (key.size() > block.size())
      std::ranges::copy(Sha256().Add(key).Finish(), block.begin());
    else
      std::ranges::copy(key, block.begin());
    for (u8& byte : block) byte ^= INNER_PAD;
    inner_.Add(block);
    for (u8& byte : block) byte ^= INNER_PAD ^ OUTER_PAD;
    outer_.Add(block);
  }

  Sha256::Digest Of(std::span<const u8> message, std::span<const u8> more = {}) const {
    return Sha256(outer_).Add(Sha256(inner_).Add(message).Add(more).Finish()).Finish();
  }

 private:
  static constexpr u8 INNER_PAD = 0x36;
  static constexpr u8 OUTER_PAD = 0x5C;

  Sha256 inner_;
  Sha256 outer_;
};

}  // namespace

Sha256& Sha256::Add(std::span<const u8> bytes) {
  for (const u8 byte : bytes) {
    block_[length_++ % BLOCK_SIZE] = byte;
    if (length_ % BLOCK_SIZE == 0) Compress();
  }
  return *this;
}

Sha256::Digest Sha256::Finish() {
  static constexpr std::array<u8, BLOCK_SIZE> PADDING = {0x80};
  std::array<u8, sizeof(u64)> bit_count;
  BigEndianWriter(bit_count).U64(length_ * 8);
  Add(std::span(PADDING).first(BLOCK_SIZE - (length_ + bit_count.size()) % BLOCK_SIZE));
  Add(bit_count);

  Digest digest;
  BigEndianWriter out(digest);
  for (const u32 word : state_) out.U32(word);
  return digest;
}

void Sha256::Compress() {
  using std::rotr;
  std::array<u32, 64> w;
  for (size_t i = 0; i < 16; ++i) w[i] = load_be32(&block_[4 * i]);
  for (size_t i = 16; i < w.size(); ++i) {
    const u32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ w[i - 15] >> 3;
    const u32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }

  std::array<u32, 8> v = state_;
  for (size_t i = 0; i < w.size(); ++i) {
    const auto [a, b, c, d, e, f, g, h] = v;
    const u32 t1 =
        h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + ROUND_CONSTANTS[i] + w[i];
    const u32 t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    v = {t1 + t2, a, b, c, d + t1, e, f, g};
  }
  for (size_t i = 0; i < v.size(); ++i) state_[i] += v[i];
}

Sha256::Digest pbkdf2_hmac_sha256(std::span<const u8> password, std::span<const u8> salt, u32 rounds) {
  constexpr u8 FIRST_BLOCK[] = {0, 0, 0, 1};
  const Hmac hmac(password);
  Sha256::Digest link = hmac.Of(salt, FIRST_BLOCK);
  Sha256::Digest key = link;
  for (u32 round = 1; round < rounds; ++round) {
    link = hmac.Of(link);
    for (size_t i = 0; i < key.size(); ++i) key[i] ^= link[i];
  }
  return key;
}

}  // namespace zmx
