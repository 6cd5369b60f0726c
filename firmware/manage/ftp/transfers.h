// The FTP commands that open a file or a directory. They share one handle and one buffer, which belong to the
// thread "ftpd". Bytes are never converted, and only a whole transfer is answered with 226.
#pragma once

#include "manage/ftp/session.h"

namespace zmx {

void ftp_retr(FtpSession& session, char* name);
void ftp_stor(FtpSession& session, char* name);
void ftp_size(FtpSession& session, char* name);

// Always of the current directory.
enum class ListForm { NAMES, LONG };
void ftp_list(FtpSession& session, ListForm form);

bool ftp_directory_exists(const FtpPath& directory);

}  // namespace zmx
