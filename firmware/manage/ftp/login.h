// The FTP login, which the boot environment holds: FTP_USER is the name, and FTP_HASH is
// "pbkdf2-sha256:<rounds>:<salt in hex>:<32-byte key in hex>". There is no default: without both, nobody
// gets in.
#pragma once

#include <optional>
#include <string_view>

#include "base/sha256.h"

namespace zmx {

struct PasswordHash {
  static constexpr u32 MAX_ROUNDS = 1'000'000;  // Some seconds of this processor's time.

  u32 rounds = 0;
  std::array<u8, 64> salt{};
  size_t salt_length = 0;
  Sha256::Digest key{};
};

std::optional<PasswordHash> parse_password_hash(std::string_view text);

// The time that it takes tells neither which of the two was wrong, nor how nearly right it was.
bool ftp_login_is_valid(std::string_view user, std::string_view password);

}  // namespace zmx
