// The FTP server's commands. Tools in the field know its replies by code and text, so the unusual ones stay.
#pragma once

#include "manage/ftp/session.h"

namespace zmx {

// Carries out one line and answers it. The line may be changed.
void ftp_execute(FtpSession& session, char* line);

}  // namespace zmx
