// Gives a controller its FTP login, as the factory does. The password itself is not kept.
#pragma once

#include "sim/board/memories.h"

namespace sim {

inline constexpr unsigned FTP_HASH_ROUNDS = 10'000;

// "pbkdf2-sha256:<rounds>:<salt in hex>:<key in hex>".
std::string ftp_password_hash(std::string_view password, ByteView salt, unsigned rounds);

// Sets the boot variables FTP_USER and FTP_HASH, with a random salt.
void set_ftp_login(Memories& memories, std::string_view user, std::string_view password,
                   unsigned rounds = FTP_HASH_ROUNDS);

}  // namespace sim
