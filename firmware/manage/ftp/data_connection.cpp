#include "manage/ftp/data_connection.h"

#include <algorithm>

#include "kernel/time_base.h"
#include "manage/socket_wait.h"
#include "net/ftp_syntax.h"

namespace zmx {
namespace {

constexpr u16 FTP_DATA_PORT = 20;
constexpr int PASSIVE_BACKLOG = 1;
constexpr u32 PASSIVE_LIMIT_MS = 30'000;

// Strangers are turned away, and do not put off the time limit; nor do newcomers to the server, who hear
// who is served.
OwnedSocket accept_from(const FtpSession& session, const OwnedSocket& listener) {
  const u32 began_ms32 = tb_now_ms32();
  for (;;) {
    const u32 waited_ms = tb_now_ms32() - began_ms32;
    NetError error;
    semaphore* const newcomer =
        session.listener != nullptr ? accept_begin(session.listener->fd(), &error) : nullptr;
    const Woken woken = wait_for({.listener = &listener,
                                  .event = newcomer,
                                  .limit_ms = PASSIVE_LIMIT_MS - std::min(waited_ms, PASSIVE_LIMIT_MS)});
    if (woken == Woken::BY_EVENT) {
      ftp_turn_away(*session.listener, session.peer);
      continue;
    }
    if (newcomer != nullptr) accept_cancel(session.listener->fd());
    if (woken != Woken::BY_CLIENT) return {};
    sockaddr peer;
    OwnedSocket client = take_client(listener, &peer);
    if (client.IsOpen() && peer.address == session.peer.address) return client;
  }
}

// The card's call to the client's host, which newcomers to the server do not hold up either.
OwnedSocket connect_to(const FtpSession& session) {
  OwnedSocket data = OwnedSocket::Unconnected(FTP_DATA_PORT);
  Sent sent = Sent::FAILED;
  while (data.IsOpen() && (sent = connect_all({.listener = session.listener, .connection = &data},
                                              session.data_address)) == Sent::BY_CLIENT)
    ftp_turn_away(*session.listener, session.peer);
  return sent == Sent::ALL ? std::move(data) : OwnedSocket{};
}

}  // namespace

void ftp_port(FtpSession& session, char* argument) {
  const std::optional<sockaddr> address = ftp_parse_host_port(argument);
  if (!address || address->address != session.peer.address) return ftp_reply_syntax_error(session);
  session.data_address = *address;
  session.passive.Close();
  ftp_reply(session, 200, "PORT command successful.");
}

void ftp_pasv(FtpSession& session, char* /*argument*/) {
  session.passive.Close();
  if (const std::optional<sockaddr> local = session.control.LocalAddress())
    session.passive = OwnedSocket::Listening({.address = local->address}, PASSIVE_BACKLOG);
  const std::optional<sockaddr> offered = session.passive.LocalAddress();
  if (!offered) return ftp_reply(session, 425, "Can't open passive connection.");

  std::array<u8, 6> n{};
  BigEndianWriter(n).U32(offered->address).U16(offered->port);
  ftp_reply(session, 227, "Entering passive move (%u,%u,%u,%u,%u,%u).", n[0], n[1], n[2], n[3], n[4], n[5]);
}

// Each wait has a limit of its own: the accept's here, the connect's in TCP. A client that is not there by
// then has been silent since it asked.
FtpDataConnection ftp_data_connect(FtpSession& session) {
  const u32 asked_ms32 = tb_now_ms32();
  const OwnedSocket listener = std::move(session.passive);
  const bool passive = listener.IsOpen();
  OwnedSocket data = passive ? accept_from(session, listener) : connect_to(session);
  if (!data.IsOpen()) {
    session.silent_since_ms32 = asked_ms32;
    ftp_reply(session, 425, passive ? "Can't open passive data connection." : "Can't open data connection.");
  }
  return {std::move(data), passive};
}

void ftp_data_announce(const FtpSession& session, const FtpDataConnection& data) {
  ftp_reply(session, 150, data.passive ? "Opening passive data connection." : "Opening data connection.");
}

FtpDataConnection ftp_data_open(FtpSession& session) {
  FtpDataConnection data = ftp_data_connect(session);
  if (data.IsOpen()) ftp_data_announce(session, data);
  return data;
}

void ftp_data_reset(FtpDataConnection& data) {
  const Linger reset = {.on = 1, .seconds = 0};
  NetError error;
  setsockopt(data.fd(), NET_LEVEL_SOCKET, NET_SO_LINGER, &reset, sizeof reset, &error);
  data.Close();
}

}  // namespace zmx
