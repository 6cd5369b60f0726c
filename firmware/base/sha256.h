// SHA-256 (FIPS 180-4), and the key derivation PBKDF2 over its HMAC (RFC 8018). No shared state.
#pragma once

#include <array>
#include <span>

#include "arch/types.h"

namespace zmx {

class Sha256 {
 public:
  static constexpr size_t BLOCK_SIZE = 64;
  using Digest = std::array<u8, 32>;

  Sha256& Add(std::span<const u8> bytes);
  Digest Finish();  // The object is spent afterwards.

 private:
  void Compress();

  std::array<u32, 8> state_ = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                               0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
  std::array<u8, BLOCK_SIZE> block_{};
  u64 length_ = 0;
};

// The first 32 bytes of the derived key.
Sha256::Digest pbkdf2_hmac_sha256(std::span<const u8> password, std::span<const u8> salt, u32 rounds);

}  // namespace zmx
