#include "manage/ftp/ftp_server.h"

#include <algorithm>
#include <utility>

#include "base/c_string.h"
#include "kernel/thread.h"
#include "kernel/time_base.h"
#include "manage/ftp/commands.h"
#include "manage/socket_wait.h"
#include "net/ftp_syntax.h"
#include "storage/files/files.h"

namespace zmx {
namespace {

constexpr int BACKLOG = 5;
constexpr u32 STACK_SIZE = 0x10000;
constexpr u32 IDLE_LIMIT_MS = 180'000;
constexpr u32 LOGIN_LIMIT_MS = 60'000;  // From the connection, or from a logged-in client's new USER.
constexpr char GREETING[] = "220-Vorlix FTP Server.\r\n220 Type QUOTE HELP for information.\r\n";

kthread server_thread;

// Nobody should land in the boot flash, and overwrite the firmware, without asking for it.
FtpPath first_directory() {
  FtpPath directory("/");
  char name[32];
  for (int next = 0; (next = fs_list_mounts(name, sizeof name, next)) != 0;) {
    if (strcasecmp(name, "[boot]") == 0) continue;
    directory.AppendFormat("%s/", name);
    break;
  }
  return directory;
}

// True when a line is complete, and has been answered.
bool take_byte(FtpSession& session, FtpLineReader& reader, char byte) {
  const FtpLineReader::Result result = reader.Add(byte);
  if (result == FtpLineReader::Result::INCOMPLETE) return false;
  if (result == FtpLineReader::Result::TOO_LONG) {
    ftp_reply(session, 500, "Command line too long.");
  } else if (strlen(reader.line()) != reader.line_length()) {
    ftp_reply_syntax_error(session);  // A zero byte would cut a name short, and act on another file.
  } else {
    ftp_execute(session, reader.line());
  }
  return true;
}

u32 left_of(u32 limit_ms, u32 since) {
  const u32 passed_ms = tb_now_ms32() - since;
  return passed_ms < limit_ms ? limit_ms - passed_ms : 0;
}

// How long the session may go on. The silence is the client's own: one that is turned away meanwhile does not
// prolong it. Commands do not prolong the time to log in, or a client that never does would hold the server.
class SessionLimits {
 public:
  u32 LeftMs(const FtpSession& session) {
    if (session.logged_in != was_logged_in_) {
      was_logged_in_ = session.logged_in;
      if (!was_logged_in_) login_from_ = tb_now_ms32();
    }
    const u32 idle_ms = left_of(IDLE_LIMIT_MS, last_heard_);
    return was_logged_in_ ? idle_ms : std::min(idle_ms, left_of(LOGIN_LIMIT_MS, login_from_));
  }
  void Heard(u32 at = tb_now_ms32()) { last_heard_ = at; }
  bool IsLoginLate() const { return !was_logged_in_ && left_of(LOGIN_LIMIT_MS, login_from_) == 0; }
  bool IsSilentTooLong() const { return left_of(IDLE_LIMIT_MS, last_heard_) == 0; }

 private:
  u32 last_heard_ = tb_now_ms32();
  u32 login_from_ = last_heard_;
  bool was_logged_in_ = false;
};

// Whether input is there before the server waits for it. What was already waiting is no news from the client:
// one that sent many commands at once would otherwise have each of them, read in turn as its replies go out,
// restart its silence.
bool input_waiting(const OwnedSocket& control) {
  semaphore* const data = recv_begin(control.fd());
  if (data == nullptr) return true;  // The end of the stream, which the next receive tells at once.
  const bool waiting = sema_try_procure(data);
  (waiting ? recv_complete : recv_cancel)(control.fd());
  return waiting;
}

void end_silent_session(FtpSession& session) {
  ftp_reply(session, 223, "Inactivity timeout, closing connection");
  session.closing = true;
}

// Runs the commands that have arrived, all of them even after a QUIT. The time that one takes is the
// server's, so the silence counts from its end, unless it gave up waiting for a client that fell silent in
// it: then from the last that it heard, and a session silent for too long by then ends before the commands
// sent with it can wait again.
void take_input(FtpSession& session, FtpLineReader& reader, SessionLimits& limits, bool news) {
  std::array<u8, 256> received;
  const int count = session.control.Receive(received);
  if (count <= 0) session.closing = true;
  bool silent_too_long = false;
  for (int i = 0; i < count && !silent_too_long && !session.replies_cut_off; ++i) {
    if (!take_byte(session, reader, static_cast<char>(received[i]))) continue;
    if (const std::optional<u32> since = std::exchange(session.silent_since_ms32, std::nullopt)) {
      limits.Heard(*since);
      news = false;  // What follows in this input was sent before that silence.
      silent_too_long = limits.IsSilentTooLong();
    } else if (news) {
      limits.Heard();
    }
  }
  if (silent_too_long) end_silent_session(session);
  if (session.replies_cut_off) session.closing = true;
}

void serve_next_client(const OwnedSocket& listener) {
  sockaddr peer;
  OwnedSocket control = take_client(listener, &peer);
  SessionLimits limits;
  FtpSession session{.control = std::move(control),
                     .peer = peer,
                     .data_address = peer,
                     .directory = first_directory(),
                     .listener = &listener,
                     .replies_end_ms32 = tb_now_ms32() + LOGIN_LIMIT_MS};
  ftp_send(session, GREETING);
  FtpLineReader reader;

  while (!session.closing) {
    const bool news = !input_waiting(session.control);
    const Woken woken =
        wait_for({.listener = &listener, .connection = &session.control, .limit_ms = limits.LeftMs(session)});
    if (woken == Woken::BY_CLIENT) {
      ftp_turn_away(listener, session.peer);
    } else if (woken == Woken::BY_DATA) {
      // Its replies have the session's limit from when it was read.
      if (news) limits.Heard();
      session.replies_end_ms32 = tb_now_ms32() + limits.LeftMs(session);
      take_input(session, reader, limits, news);
    } else if (woken == Woken::LISTENER_LOST) {
      session.closing = true;  // It would wake the loop again at once, and the thread then ends.
    } else if (limits.IsLoginLate()) {
      ftp_reply(session, 421, "No login within a minute, closing connection.");
      session.closing = true;
    } else if (limits.IsSilentTooLong()) {
      end_silent_session(session);
    }
  }
}

int ftp_server_thread(void* /*argument*/) {
  const OwnedSocket listener = OwnedSocket::Listening({.port = FTP_CONTROL_PORT}, BACKLOG);
  while (listener.IsOpen() && wait_for({.listener = &listener}) == Woken::BY_CLIENT)
    serve_next_client(listener);
  return 0;
}

}  // namespace

void ftp_server_start(int priority) {
  kthread_create(&server_thread, "ftpd", priority, ftp_server_thread, nullptr, STACK_SIZE);
}

}  // namespace zmx
