// The connection that one FTP transfer runs on. Its other end is always the host of the control connection,
// so a client can neither aim the card at a third party nor have its transfer taken by one.
#pragma once

#include "manage/ftp/session.h"

namespace zmx {

void ftp_port(FtpSession& session, char* argument);
void ftp_pasv(FtpSession& session, char* argument);

struct FtpDataConnection : OwnedSocket {
  bool passive = false;
};

// When it is not open the client has been told so. Otherwise it is still to be announced.
FtpDataConnection ftp_data_connect(FtpSession& session);
void ftp_data_announce(const FtpSession& session, const FtpDataConnection& data);

// Both at once.
FtpDataConnection ftp_data_open(FtpSession& session);

// Closes it at once, with a reset, dropping what the client has not taken.
void ftp_data_reset(FtpDataConnection& data);

}  // namespace zmx
