// One client's visit to the FTP server, and the replies to it. It belongs to the thread "ftpd".
#pragma once

#include "manage/ftp/arguments.h"
#include "net/owned_socket.h"

namespace zmx {

// Everything in it starts afresh with each control connection.
struct FtpSession {
  OwnedSocket control;
  sockaddr peer;
  sockaddr data_address;  // Where an active data connection goes. Always at the peer's address.
  OwnedSocket passive{};  // While it is open, the next data connection comes from it.
  FtpPath directory{};
  BoundedString<FTP_MAX_LINE> user{};
  bool logged_in = false;
  bool closing = false;  // Once the input that has arrived is done with.

  // Set by a command that gave up waiting for the client: when it last heard of it. The session's silence
  // counts from then, and not from the end of the command, or each such wait would add to the session's.
  std::optional<u32> silent_since_ms32{};

  // A reply waits for a client that reads, however slowly, but only within the session's own limit, and
  // meanwhile newcomers to the listener are turned away. One that was cut off at the limit ends the session.
  const OwnedSocket* listener = nullptr;
  u32 replies_end_ms32 = 0;
  mutable bool replies_cut_off = false;  // Replies go out from commands that only read the session.
};

// Sends one line: the code, a blank and the text.
[[gnu::format(printf, 3, 4)]] void ftp_reply(const FtpSession& session, int code, const char* format, ...);

// Sends lines as they stand.
void ftp_send(const FtpSession& session, std::string_view text);

// Tells the next client of the listener who is being served, and lets it go.
void ftp_turn_away(const OwnedSocket& listener, const sockaddr& served);

// The refusals that several commands share.
void ftp_reply_syntax_error(const FtpSession& session);
void ftp_reply_not_implemented(const FtpSession& session);
void ftp_reply_path_too_long(const FtpSession& session);
void ftp_reply_not_taken(const FtpSession& session, int result);  // With what the file interface said.

// The path of a name in the current directory. Without one the client has been told why.
std::optional<FtpPath> ftp_path_of(const FtpSession& session, std::string_view name);

// The same under the tighter limits of a name that is being made; `what` is "file" or "directory".
std::optional<FtpPath> ftp_path_of_new(const FtpSession& session, std::string_view name, const char* what);

}  // namespace zmx
