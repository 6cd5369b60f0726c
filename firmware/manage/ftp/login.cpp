#include "manage/ftp/login.h"

#include "base/bytes.h"
#include "base/char_class.h"
#include "kernel/boot_environment.h"
#include "manage/ftp/arguments.h"

namespace zmx {
namespace {

constexpr char ENV_FTP_USER[] = "FTP_USER";

std::string_view take_field(std::string_view& text) {
  const std::string_view field = text.substr(0, text.find(':'));
  text.remove_prefix(std::min(field.size() + 1, text.size()));
  return field;
}

// The number of bytes; 0 for a text that is not hex or does not fit.
size_t parse_hex(std::string_view text, std::span<u8> bytes) {
  if (text.size() % 2 != 0 || text.size() / 2 > bytes.size()) return 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int digit = digit_value(text[i]);
    if (digit >= 16) return 0;
    bytes[i / 2] = static_cast<u8>(bytes[i / 2] << 4 | digit);
  }
  return text.size() / 2;
}

// 0 when they are equal. Every byte is looked at.
u32 difference(const Sha256::Digest& a, const Sha256::Digest& b) {
  u32 bits = 0;
  for (size_t i = 0; i < a.size(); ++i) bits |= a[i] ^ b[i];
  return bits;
}

Sha256::Digest digest_of(std::string_view text) { return Sha256().Add(bytes_of(text)).Finish(); }

std::string_view variable(const char* name) {
  const char* const value = getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<PasswordHash> parse_password_hash(std::string_view text) {
  if (take_field(text) != "pbkdf2-sha256") return std::nullopt;
  PasswordHash hash;
  hash.rounds = parse_decimal(take_field(text)).value_or(0);
  hash.salt_length = parse_hex(take_field(text), hash.salt);
  if (hash.rounds == 0 || hash.rounds > PasswordHash::MAX_ROUNDS || hash.salt_length == 0 ||
      parse_hex(text, hash.key) != hash.key.size())
    return std::nullopt;
  return hash;
}

bool ftp_login_is_valid(std::string_view user, std::string_view password) {
  const std::string_view wanted_user = variable(ENV_FTP_USER);
  const std::optional<PasswordHash> hash = parse_password_hash(variable(ENV_FTP_PASSWORD_HASH));
  if (wanted_user.empty() || !hash) return false;
  const Sha256::Digest key =
      pbkdf2_hmac_sha256(bytes_of(password), std::span(hash->salt).first(hash->salt_length), hash->rounds);
  return (difference(digest_of(user), digest_of(wanted_user)) | difference(key, hash->key)) == 0;
}

}  // namespace zmx
