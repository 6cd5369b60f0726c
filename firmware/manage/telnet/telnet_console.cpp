#include "manage/telnet/telnet_console.h"

#include <algorithm>
#include <utility>

#include "kernel/console.h"
#include "kernel/thread.h"
#include "manage/socket_wait.h"
#include "manage/telnet/console_mirror.h"

namespace zmx {
namespace {

constexpr u16 TELNET_PORT = 23;
constexpr int BACKLOG = 5;
constexpr u32 STACK_SIZE = 0x8000;
constexpr u32 IDLE_LIMIT_MS = 45'000;
constexpr u8 CTRL_D = 4;

// The options put the client into character mode. Its answers are not parsed: the menu ignores them.
constexpr std::string_view BANNER[] = {
    "\xFF\xFD\x03",  // IAC DO SUPPRESS-GO-AHEAD
    "\xFF\xFB\x01",  // IAC WILL ECHO
    "\xFF\xFB\x03",  // IAC WILL SUPPRESS-GO-AHEAD
    "--------------------------\r\n",
    "Hit Ctrl-D to end session.\r\n",
    "--------------------------\r\n",
};

ConsoleMirror mirror;
kthread server_thread;

class TelnetServer {
 public:
  void Run();

 private:
  void OpenSession();
  void EndSession();
  bool PassInput();
  bool PassOutput();
  bool Send(std::span<const u8> data);

  OwnedSocket listener_ = OwnedSocket::Listening({.port = TELNET_PORT}, BACKLOG);
  OwnedSocket client_;
  bool newcomer_ = false;  // It waits to take the session over.
  std::array<u8, 1024> buffer_{};
};

void TelnetServer::Run() {
  while (listener_.IsOpen()) {
    SocketWait wait{.listener = &listener_, .event = mirror.output_event()};
    if (client_.IsOpen()) {
      wait.connection = &client_;
      wait.limit_ms = IDLE_LIMIT_MS;
    }
    switch (wait_for(wait)) {
      case Woken::BY_CLIENT:
        newcomer_ = true;
        break;
      case Woken::BY_DATA:
        if (!PassInput()) EndSession();
        break;
      case Woken::BY_EVENT:
        if (!PassOutput()) EndSession();
        break;
      case Woken::BY_TIME:
        EndSession();
        break;
      case Woken::LISTENER_LOST:
        EndSession();
        listener_.Close();
        break;
    }
    // The newcomer takes over at once, so that a forgotten session, or one that no longer reads, locks
    // nobody out. It may be replaced while it is greeted.
    while (std::exchange(newcomer_, false)) {
      EndSession();
      OpenSession();
    }
  }
}

// Of the clients that wait, only the last is greeted, as each would replace the one before it. So the queue
// empties as fast as they come: one that comes while it is full is lost, though it takes itself for
// connected.
void TelnetServer::OpenSession() {
  client_ = take_client(listener_);
  while (client_.IsOpen() && wait_for({.listener = &listener_, .limit_ms = 0}) == Woken::BY_CLIENT)
    client_ = take_client(listener_);
  for (const std::string_view piece : BANNER) {
    if (!Send(bytes_of(piece))) return client_.Close();
  }
  mirror.Start();  // The menu leaves what it was asking and draws itself for the new client.
}

void TelnetServer::EndSession() {
  mirror.Stop();
  client_.Close();
}

bool TelnetServer::PassInput() {
  const int count = client_.Receive(buffer_);
  if (count <= 0) return false;
  const std::span<const u8> keys = std::span(buffer_).first(static_cast<size_t>(count));
  const auto end_of_session = std::ranges::find(keys, CTRL_D);
  mirror.Type({keys.begin(), end_of_session});
  if (end_of_session == keys.end()) return true;
  mirror.Stop(ConsoleMirror::Keys::LEAVE);  // What the client typed before it still reaches the menu.
  return false;
}

// The event may be left over from a session that has ended.
bool TelnetServer::PassOutput() {
  const size_t count = mirror.TakeOutput(buffer_);
  return count == 0 || Send(std::span(buffer_).first(count));
}

// Waits for a client that reads, however slowly, until a newcomer comes. Meanwhile the console's output
// waits in the mirror, and is dropped once it is full.
bool TelnetServer::Send(std::span<const u8> data) {
  const Sent sent = send_all({.listener = &listener_, .connection = &client_}, data);
  if (sent == Sent::BY_CLIENT) newcomer_ = true;
  return sent == Sent::ALL;
}

int telnet_thread(void* /*argument*/) {
  TelnetServer().Run();
  return 0;
}

}  // namespace

void telnet_console_init(int priority) {
  kthread_create(&server_thread, "SerIOd", priority, telnet_thread, nullptr, STACK_SIZE);
  cn_set_output_tap([](char byte) { mirror.Print(byte); });
  condev_set_getc_hook([] { return mirror.TakeKey(); });
  condev_set_poll_hook([] { return mirror.HasKey(); });
}

}  // namespace zmx
