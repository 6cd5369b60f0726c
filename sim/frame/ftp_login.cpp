/*
 * Builds the text that `set_ftp_login` stores as FTP_HASH: PBKDF2 over HMAC over SHA-256, all
 * computed here. `ftp_password_hash` chains `hmac` calls, each `hmac` runs `sha256` twice, and
 * `sha256` feeds padded blocks to `absorb`. The rounds and the salt are written into the text
 * beside the key, since a checker needs both to repeat the sum.
 */
#include "sim/frame/ftp_login.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>

namespace sim {
namespace {

constexpr size_t BLOCK_SIZE = 64;
constexpr size_t SALT_SIZE = 16;

using State = std::array<u32, 8>;

// The constants of SHA-256 are the first 32 bits of the fractions of roots of the first primes.
template <size_t COUNT>
std::array<u32, COUNT> prime_roots(double exponent) {
  std::array<u32, COUNT> words{};
  size_t found = 0;
  for (unsigned number = 2; found < COUNT; ++number) {
    unsigned divisor = 2;
    while (number % divisor != 0) ++divisor;
    if (divisor != number) continue;
    // The fraction is scaled by 2^32 and the cast cuts off the rest: the root of 2 is
    // 1.41421356..., so the first word for exponent 1/2 is 0x6A09E667.
    words[found++] = static_cast<u32>(std::ldexp(std::fmod(std::pow(number, exponent), 1.0), 32));
  }
  return words;
}

u32 mix(u32 x, int a, int b) { return std::rotr(x, a) ^ std::rotr(x, b); }

void absorb(State& state, ByteView block) {
  static const auto constants = prime_roots<64>(1.0 / 3);
  std::array<u32, 64> schedule{};
  // Bytes enter big-endian, four to a word. Only the first 64 bytes of the view are read, so the
  // caller may pass all that remains of the message.
  for (size_t i = 0; i < BLOCK_SIZE; ++i) schedule[i / 4] = schedule[i / 4] << 8 | block[i];

  State v = state;
  for (size_t t = 0; t < schedule.size(); ++t) {
    if (t >= 16) {
      const u32 far = schedule[t - 15];
      const u32 near = schedule[t - 2];
      schedule[t] = schedule[t - 16] + (mix(far, 7, 18) ^ far >> 3) + schedule[t - 7] +
                    (mix(near, 17, 19) ^ near >> 10);
    }
    const u32 choice = v[6] ^ (v[4] & (v[5] ^ v[6]));
    const u32 majority = (v[0] & v[1]) | (v[2] & (v[0] | v[1]));
    const u32 sum = v[7] + (mix(v[4], 6, 11) ^ std::rotr(v[4], 25)) + choice + constants[t] + schedule[t];
    v[3] += sum;
    v[7] = sum + (mix(v[0], 2, 13) ^ std::rotr(v[0], 22)) + majority;
    // The rotation renames the variables for the next step: the new v[7] becomes v[0], and the
    // v[3] just added to becomes v[4].
    std::rotate(v.begin(), v.end() - 1, v.end());
  }
  for (size_t i = 0; i < state.size(); ++i) state[i] += v[i];
}

void append_big_endian(Bytes& bytes, u64 value, int size) {
  while (size-- > 0) bytes.push_back(static_cast<u8>(value >> 8 * size));
}

Bytes sha256(Bytes message) {
  static const State initial = prime_roots<8>(1.0 / 2);
  const u64 bits = u64{message.size()} * 8;
  // The padding leaves room for the 8-byte length at the end of a block. A 3-byte message fills
  // one block; one of 56 bytes has no room left after the 0x80 and takes two.
  message.push_back(0x80);
  while (message.size() % BLOCK_SIZE != BLOCK_SIZE - sizeof bits) message.push_back(0);
  append_big_endian(message, bits, sizeof bits);

  State state = initial;
  for (size_t at = 0; at < message.size(); at += BLOCK_SIZE) absorb(state, ByteView(message).subspan(at));
  Bytes digest;
  for (const u32 word : state) append_big_endian(digest, word, sizeof word);
  return digest;
}

// The first pass hashes the message behind the key mixed with 0x36, the second hashes that digest
// behind the key mixed with 0x5C. The key must not be longer than a block; the caller shortens it
// first.
Bytes hmac(const Bytes& key, Bytes message) {
  for (const u8 pad : {0x36, 0x5C}) {
    Bytes padded(BLOCK_SIZE + message.size(), pad);
    for (size_t i = 0; i < key.size(); ++i) padded[i] ^= key[i];
    std::ranges::copy(message, padded.begin() + BLOCK_SIZE);
    message = sha256(std::move(padded));
  }
  return message;
}

std::string in_hex(ByteView bytes) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (const u8 byte : bytes) text += {DIGITS[byte >> 4], DIGITS[byte & 15]};
  return text;
}

}  // namespace

std::string ftp_password_hash(std::string_view password, ByteView salt, unsigned rounds) {
  Bytes secret(password.begin(), password.end());
  if (secret.size() > BLOCK_SIZE) secret = sha256(secret);
  Bytes link(salt.begin(), salt.end());
  append_big_endian(link, 1, sizeof(u32));  // The number of the key's only block.

  Bytes key(sizeof(State));
  for (unsigned round = 0; round < rounds; ++round) {
    link = hmac(secret, link);
    // Every link of the chain is folded into the key, so no round can be left out.
    std::ranges::transform(key, link, key.begin(), std::bit_xor<u8>());
  }
  return "pbkdf2-sha256:" + std::to_string(rounds) + ":" + in_hex(salt) + ":" + in_hex(key);
}

void set_ftp_login(Memories& memories, std::string_view user, std::string_view password, unsigned rounds) {
  std::random_device random;
  Bytes salt(SALT_SIZE);
  for (u8& byte : salt) byte = static_cast<u8>(random());
  memories.SetVariable("FTP_USER", user);
  memories.SetVariable("FTP_HASH", ftp_password_hash(password, salt, rounds));
}

}  // namespace sim
