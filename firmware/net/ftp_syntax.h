// What the FTP client and the FTP server both have to read. No I/O.
#pragma once

#include <string_view>

#include "net/address.h"

namespace zmx {

inline constexpr u16 FTP_CONTROL_PORT = 21;

// "h1,h2,h3,h4,p1,p2", each at most 255. What follows the sixth number is not looked at.
std::optional<sockaddr> ftp_parse_host_port(std::string_view text);

}  // namespace zmx
