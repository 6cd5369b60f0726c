// The FTP server on TCP port 21, through which configurations and firmware reach the card's volumes. It
// serves one client at a time, as the thread "ftpd".
#pragma once

namespace zmx {

void ftp_server_start(int priority);

}  // namespace zmx
