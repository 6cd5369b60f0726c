/*
 * Checks the stored form of the FTP password hash from both ends: the simulator's writer makes the
 * text, and the firmware's parser and key derivation must take it and reach the same key.
 * Published vectors anchor the two, so they cannot merely agree on one mistake.
 */
#include "manage/ftp/login.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "sim/frame/ftp_login.h"

namespace zmx::test {
namespace {

bool firmware_accepts(const std::string& text, std::string_view password) {
  const PasswordHash hash = parse_password_hash(text).value();
  return pbkdf2_hmac_sha256(bytes_of(password), std::span(hash.salt).first(hash.salt_length), hash.rounds) ==
         hash.key;
}

// The vectors of RFC 7914.
TEST(PasswordHash, FactoryAndFirmwareGiveThePublishedKeys) {
  const std::string once =
      "pbkdf2-sha256:1:73616c74:55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
  EXPECT_EQ(sim::ftp_password_hash("passwd", bytes_of("salt"), 1), once);
  EXPECT_TRUE(firmware_accepts(once, "passwd"));
  EXPECT_TRUE(firmware_accepts(
      "pbkdf2-sha256:80000:4E61436C:4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56",
      "Password"));
}

TEST(PasswordHash, FactoryAndFirmwareAgreeAtEveryLength) {
  // HMAC hashes a key longer than SHA-256's 64-byte block first, so lengths on both sides of 64
  // matter. The salt runs from 1 to 64 bytes: length 63 gives 64, length 64 gives 1 again.
  for (size_t length = 0; length <= 130; ++length) {
    const std::string password(length, '\xE9');
    const sim::Bytes salt(length % 64 + 1, 0xA5);
    EXPECT_TRUE(firmware_accepts(sim::ftp_password_hash(password, salt, 3), password)) << length;
  }
}

TEST(PasswordHash, AMalformedOneIsNone) {
  const std::string key(64, 'a');
  // Proves the key good, so that each refusal below is due to its start.
  ASSERT_TRUE(parse_password_hash("pbkdf2-sha256:1:00:" + key));
  for (const std::string start :
       {"", "md5:1:00:", "pbkdf2-sha256:0:00:", "pbkdf2-sha256:1000001:00:", "pbkdf2-sha256:1::",
        "pbkdf2-sha256:1:0:", "pbkdf2-sha256:1:0g:", "pbkdf2-sha256:1:00:aa", "pbkdf2-sha256:1:"})
    EXPECT_FALSE(parse_password_hash(start + key)) << start;
  EXPECT_FALSE(parse_password_hash("pbkdf2-sha256:1:00:"));
}

}  // namespace
}  // namespace zmx::test
