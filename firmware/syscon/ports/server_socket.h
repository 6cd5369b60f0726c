// A stream port that carries one accepted TCP connection at a time, and outlives its peers.
//
// The thread "ServerThread" owns the connection's life. The receiving and the sending side each have a small
// state of their own and only post events to it; it closes the socket once both have let go.
// Lock order: the server state, then either side's; the whole-send mutex, then the sending side's.
#pragma once

#include "syscon/ports/accept_server.h"
#include "syscon/ports/port_io.h"

namespace zmx {

class CServerSocket : public IStreamPortIO, public IAcceptClient {
 public:
  void InitResources() override;
  bool Init(int port);
  void Shutdown() override;  // Returns at once; the thread ends the connection.

  TPortKind GetPortKind() const override { return PORT_TCP_SERVER; }
  int GetPortId() const override { return port_; }

  bool IsConnected() const override { return server_state_ == TServerState::CONNECTED; }
  bool CheckNewConnection() override;
  bool HasNewConnection() const override;
  // Always true: without a peer the bytes are dropped. So are those sent once a new peer has come and before
  // a user that checks for new peers has taken notice, and those of a send that began before it came, however
  // long it waited for another's: they answer the one that left.
  bool Send(std::span<const u8> data) override;
  size_t ReceiveTimeout(std::span<u8> buffer, int timeoutMs) override;
  void RefuseSends(bool refuse) override;

  bool Attach(int socket) override;
  bool IsFree() const override { return server_state_ == TServerState::NOT_CONNECTED; }
  bool IsAlive() override;
  bool IsLeaving() override;

 private:
  // RX_ and TX_ name the side that has yet to let go.
  enum class TServerState : u8 {
    SHUT_DOWN,
    NOT_CONNECTED,
    CONNECTED,
    RX_DISCONNECTING,
    TX_DISCONNECTING,
    RECONNECTING,
    RX_RECONNECTING,
    TX_RECONNECTING,
    SHUTTING_DOWN,
    RX_SHUTTING_DOWN,
    TX_SHUTTING_DOWN,
  };
  enum class TReceiveState : u8 { NOT_CONNECTED, CONNECTED, DELAY, RECEIVE };  // DELAY waits without a peer.
  enum class TSendState : u8 { NOT_CONNECTED, CONNECTED, SEND };

  // Of those that are pending, the first is served first.
  enum Event : u8 { TX_GONE, RX_GONE, OFFERED, CONNECT, SHUTDOWN, EVENT_COUNT };

  // A semaphore that counts to one.
  class Indication {
   public:
    void Post();
    bool Clear();  // Whether it was pending. For after a wait, whether that took the post or not.
    semaphore* event() { return &event_; }

   private:
    bool pending_ = false;
    semaphore event_;
  };

  struct Transition;
  static const Transition TRANSITIONS[];

  void DebugPrefix() const override;
  [[noreturn]] void Invalid(const char* where, const char* side, const char* state) const;

  [[noreturn]] int ServeForEver();
  bool TakesOffers() const;
  void TakeOffer();
  void RefuseOffer();
  void CloseSocket();
  void Disconnect();
  void BreakSend();

  void rxconnect_request();
  void txconnect_request();
  void rxdisconnect_request();
  void txdisconnect_request();

  size_t WaitForPeer(semaphore* limit);
  size_t Receive(std::span<u8> buffer, semaphore* limit);

  bool Initd = false;
  int port_ = -1;
  int socket_ = -1;
  int offered_socket_ = -1;
  bool new_connection_ = false;
  u32 peers_ = 0;               // Counts the peers that it has taken, so that a send knows for whom it began.
  bool peers_checked_ = false;  // Its user takes notice of each new peer.

  PlatformMutexType server_mutex_;
  TServerState server_state_ = TServerState::SHUT_DOWN;
  std::array<Indication, EVENT_COUNT> events_;
  Indication offer_answered_;  // The thread has taken the offered socket, or closed it.
  PlatformThreadType thread_;

  PlatformMutexType receive_mutex_;
  TReceiveState receive_state_ = TReceiveState::NOT_CONNECTED;
  Indication receive_wake_;
  Indication receive_disconnect_;

  PlatformMutexType whole_send_mutex_;  // Keeps the lines of two threads apart.
  PlatformMutexType send_mutex_;
  TSendState send_state_ = TSendState::NOT_CONNECTED;
  bool send_disconnect_ = false;
  bool sends_refused_ = false;
};

class CConsoleServerSocket final : public CServerSocket {
 public:
  // Asks a telnet client for character mode, with the echo left to us.
  void SendTelnetOptions();
};

}  // namespace zmx
