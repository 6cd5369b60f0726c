#include "control/ports/eth_tasks.h"

#include <utility>

#include "control/ports/port_table.h"
#include "control/ports/protocol_tasks.h"
#include "kernel/timeout.h"
#include "net/socket.h"

namespace zmx {
namespace {

constexpr int NO_SOCKET = -1;
constexpr int LISTEN_BACKLOG = 1;
constexpr size_t READ_SIZE = 32;

// Beyond this a client's requests stay in its socket, so that it cannot take the pool from the other ports.
constexpr size_t MAX_BACKLOG = 256;

// How long the next client waits for the last one's requests to be done with.
constexpr u32 DRAIN_LIMIT_MS = 1000;

constexpr u32 ACCEPT_RETRY_MS = 100;
constexpr u32 IDLE_SLEEP_S = 60;

class EthernetPort : Pinned {
 public:
  void Start(PORT_ID port);
  OutputPath& output() { return output_; }

 private:
  enum Event { NEW_CLIENT, DATA };

  static int eth_in_task(void* self) { return static_cast<EthernetPort*>(self)->RunInput(); }
  static int eth_out_task(void* self) { return static_cast<EthernetPort*>(self)->RunOutput(); }
  int RunInput();
  int RunOutput();

  bool Listen();
  void Welcome(int client);
  void ServeClient();
  bool AwaitRoom(semaphore* new_client);
  void ReadRequests();
  void ReplaceClient();
  void DropClient();
  void Drain();

  PORT_ID port_ = PORT_NONE;
  IPFB* row_ = nullptr;  // Null on the port that discards.
  int listener_ = NO_SOCKET;
  NetError ignored_{};  // The input thread's. Clients come and go without a word on the console.

  // The output thread holds the mutex from reading the descriptor to the end of its send. A descriptor that
  // was closed meanwhile could already be another service's.
  int client_ = NO_SOCKET;
  kthread_mutex sending_;

  OutputPath output_;
  kthread input_thread_;
  kthread output_thread_;
};

std::array<EthernetPort, PORT_COUNT - PORT_E1 + 1> ports;

void EthernetPort::Start(PORT_ID port) {
  port_ = port;
  row_ = ipfb_find(port, 0);
  output_.Init();
  start_port_thread(output_thread_, "ETH_OUT_", port, eth_out_task, this);
  start_port_thread(input_thread_, "ETH_IN_", port, eth_in_task, this);
}

int EthernetPort::RunInput() {
  if (!Listen()) {
    for (;;) sleep_s(IDLE_SLEEP_S);
  }
  for (;;) {
    if (client_ == NO_SOCKET)
      Welcome(accept(listener_, nullptr, &ignored_));
    else
      ServeClient();
  }
}

bool EthernetPort::Listen() {
  listener_ = socket(&ignored_);
  if (listener_ < 0) return false;
  if (bind(listener_, {.port = tcp_port_of(port_)}, &ignored_) == 0 &&
      listen(listener_, LISTEN_BACKLOG, &ignored_) == 0)
    return true;
  socket_close(listener_, &ignored_);
  return false;
}

void EthernetPort::Welcome(int client) {
  if (client < 0) {
    sleep_ms(ACCEPT_RETRY_MS);  // Out of descriptors, it would fail again at once and starve those below us.
    return;
  }
  if (row_ != nullptr) framer_reset(*row_);  // Half a line from the last client must not become a take.
  client_ = client;
  prot_port_active_set(port_, true);
}

// Waits for one event, and deals with it.
void EthernetPort::ServeClient() {
  semaphore* new_client = accept_begin(listener_, &ignored_);
  if (new_client == nullptr) return DropClient();
  if (!AwaitRoom(new_client)) return ReplaceClient();

  semaphore* data = recv_begin(client_);
  if (data == nullptr) {
    accept_cancel(listener_);
    DropClient();
  } else if (procure_one({new_client, data}) == NEW_CLIENT) {
    recv_cancel(client_);
    ReplaceClient();
  } else {
    accept_cancel(listener_);
    recv_complete(client_);
    ReadRequests();
  }
}

// False when a new client came first.
bool EthernetPort::AwaitRoom(semaphore* new_client) {
  ProgressSignal& progress = prot_progress(port_);
  for (;;) {
    semaphore* const done = progress.Watch();
    const bool room = prot_backlog(port_) < MAX_BACKLOG;
    const bool replaced = !room && procure_one({new_client, done}) == NEW_CLIENT;
    progress.Stop();
    if (room || replaced) return room;
  }
}

void EthernetPort::ReadRequests() {
  std::array<u8, READ_SIZE> bytes;
  const int count = recv(client_, bytes, &ignored_);
  if (count <= 0) return DropClient();
  if (row_ == nullptr || row_->framer == nullptr) return;
  for (const u8 byte : std::span(bytes).first(static_cast<size_t>(count))) row_->framer(byte, *row_);
}

void EthernetPort::ReplaceClient() {
  DropClient();
  Welcome(accept_complete(listener_, nullptr, &ignored_));
}

void EthernetPort::DropClient() {
  prot_port_active_set(port_, false);
  const int client = std::exchange(client_, NO_SOCKET);
  shutdown(client, &ignored_);  // Ends a send that waits, and any that was about to begin.
  {
    const MutexLock no_send(sending_);
    if (send_held_back(client, &ignored_) > 0) {
      // It has stopped reading, and its replies wait in a send or in the socket. A polite close would wait
      // for it to take them for as long as it likes, holding one of the few sockets.
      const Linger reset = {.on = 1, .seconds = 0};
      setsockopt(client, NET_LEVEL_SOCKET, NET_SO_LINGER, &reset, sizeof reset, &ignored_);
    }
    socket_close(client, &ignored_);
  }
  Drain();
}

// What the departed client asked for is still done, but the replies are not for the next one.
void EthernetPort::Drain() {
  enum Wakeup { PROGRESS, TIME_UP };
  ProgressSignal& progress = prot_progress(port_);
  Deadline limit(DRAIN_LIMIT_MS);
  for (;;) {
    semaphore* const done = progress.Watch();
    const bool drained = prot_backlog(port_) == 0 && output_.idle();
    const bool time_up = !drained && procure_one({done, limit.event()}) == TIME_UP;
    progress.Stop();
    if (drained || time_up) return;
  }
}

int EthernetPort::RunOutput() {
  for (;;) {
    PacketBuffer& message = output_.Next();
    {
      const MutexLock hold(sending_);
      NetError ignored = NET_OK;  // The input thread notices a client that is gone.
      if (const int client = client_; client != NO_SOCKET) send(client, message.payload(), &ignored);
    }
    output_.Recycle(message);
    prot_progress(port_).Tell();
  }
}

}  // namespace

void ethInit() {
  for (u32 port = PORT_E1; port <= PORT_COUNT; ++port)
    ports[port - PORT_E1].Start(static_cast<PORT_ID>(port));
}

PacketBuffer& eth_out_alloc(PORT_ID port) { return ports[port - PORT_E1].output().Allocate(); }

void eth_out_enqueue(PacketBuffer& message) {
  ports[message.header.port - PORT_E1].output().Enqueue(message);
}

}  // namespace zmx
