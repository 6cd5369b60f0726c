#include "manage/ftp/session.h"

#include <algorithm>

#include "kernel/time_base.h"
#include "manage/socket_wait.h"

namespace zmx {

namespace {

using ReplyLine = BoundedString<FTP_MAX_LINE - 1>;

[[gnu::format(printf, 3, 0)]] void format_reply(ReplyLine& line, int code, const char* format,
                                                va_list arguments) {
  constexpr std::string_view LINE_END = "\r\n";
  line.Format("%03d ", code);
  line.AppendFormatList(format, arguments);
  line.Truncate(line.capacity() - LINE_END.size());
  line.Append(LINE_END);
}

}  // namespace

// A newcomer finds room for these few bytes, so nobody waits for it.
void ftp_turn_away(const OwnedSocket& listener, const sockaddr& served) {
  const OwnedSocket latecomer = take_client(listener);
  ReplyLine line;
  line.Format("420 host %s port %u already connected\r\n", dotted_quad(served.address).c_str(), served.port);
  latecomer.Send(line.view());
}

void ftp_reply(const FtpSession& session, int code, const char* format, ...) {
  ReplyLine line;
  va_list arguments;
  va_start(arguments, format);
  format_reply(line, code, format, arguments);
  va_end(arguments);
  ftp_send(session, line.view());
}

// A broken connection shows at the next receive.
void ftp_send(const FtpSession& session, std::string_view text) {
  std::span<const u8> left = bytes_of(text);
  while (!left.empty() && !session.replies_cut_off) {
    const auto wait_ms = static_cast<s32>(session.replies_end_ms32 - tb_now_ms32());
    const Sent sent = send_all({.listener = session.listener,
                                .connection = &session.control,
                                .limit_ms = static_cast<u32>(std::max(wait_ms, 0))},
                               left);
    if (sent == Sent::BY_CLIENT) {
      ftp_turn_away(*session.listener, session.peer);
    } else if (sent == Sent::BY_TIME) {
      session.replies_cut_off = true;
    } else {
      return;
    }
  }
}

void ftp_reply_syntax_error(const FtpSession& session) {
  ftp_reply(session, 501, "Syntax error in parameters or arguments.");
}

void ftp_reply_not_implemented(const FtpSession& session) {
  ftp_reply(session, 502, "Command not implemented.");
}

void ftp_reply_path_too_long(const FtpSession& session) { ftp_reply(session, 550, "Path name too long."); }

void ftp_reply_not_taken(const FtpSession& session, int result) {
  ftp_reply(session, 550, "Requested action not taken, internal error %d.", result);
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
  ftp_reply(session, 550, "Requested action not taken: %s name exceeds 16 characters.", what);
  return std::nullopt;
}

}  // namespace zmx
