#include "manage/ftp/session.h"

namespace zmx {

void ftp_reply(const OwnedSocket& control, int code, const char* format, ...) {
  constexpr std::string_view LINE_END = "\r\n";
  BoundedString<FTP_MAX_LINE - 1> line;
  line.Format("%03d ", code);
  va_list arguments;
  va_start(arguments, format);
  line.AppendFormatList(format, arguments);
  va_end(arguments);
  line.Truncate(line.capacity() - LINE_END.size());
  line.Append(LINE_END);
  control.Send(line.view());  // A broken connection shows at the next receive.
}

void ftp_reply_syntax_error(const FtpSession& session) {
  ftp_reply(session.control, 501, "Syntax error in parameters or arguments.");
}

void ftp_reply_not_implemented(const FtpSession& session) {
  ftp_reply(session.control, 502, "Command not implemented.");
}

void ftp_reply_path_too_long(const FtpSession& session) {
  ftp_reply(session.control, 550, "Path name too long.");
}

void ftp_reply_not_taken(const FtpSession& session, int result) {
  ftp_reply(session.control, 550, "Requested action not taken, internal error %d.", result);
}

std::optional<FtpPath> ftp_path_of(const FtpSession& session, std::string_view name) {
  const std::optional<FtpPath> path = ftp_join(session.directory, name);
  if (!path) ftp_reply_path_too_long(session);
  return path;
}

std::optional<FtpPath> ftp_path_of_new(const FtpSession& session, std::string_view name, const char* what) {
  constexpr size_t MAX_NEW_NAME = 16;
  const std::optional<FtpPath> path = ftp_join(session.directory, name);
  if (name.size() <= MAX_NEW_NAME && path && !path->full()) return path;
  ftp_reply(session.control, 550, "Requested action not taken: %s name exceeds 16 characters.", what);
  return std::nullopt;
}

}  // namespace zmx
