// A stream port that keeps connecting to a server, in the thread "ClientThread".
// Lock order: the receiver's mutex, the sender's, then the state's.
#pragma once

#include "board/platform_services.h"
#include "syscon/ports/port_io.h"

namespace zmx {

class CClientSocket final : public IStreamPortIO {
 public:
  void InitResources() override;
  bool Init(in_addr address, int port);  // False for a port that cannot be.
  void Shutdown() override;

  TPortKind GetPortKind() const override { return PORT_TCP_CLIENT; }
  int GetPortId() const override { return server_.port; }

  bool IsConnected() const override { return socket_ != -1; }
  bool CheckNewConnection() override;
  bool Send(std::span<const u8> data) override;
  size_t ReceiveTimeout(std::span<u8> buffer, int timeoutMs) override;  // Without a limit it does not wait.
  void RefuseSends(bool refuse) override;

 private:
  [[noreturn]] int ConnectForEver();
  bool Connect();
  void Close();
  int UsableSocket();  // -1 when there is none.
  void RequestDisconnect();
  void BreakSend();

  bool Initd = false;
  PlatformThreadType thread_;
  PlatformSemaphoreType start_;
  PlatformSemaphoreType disconnect_;

  // Each is held while its side uses the socket.
  PlatformMutexType receive_mutex_;
  PlatformMutexType send_mutex_;

  PlatformMutexType state_mutex_;
  sockaddr server_;
  int socket_ = -1;
  bool enabled_ = false;
  bool new_connection_ = false;
  bool disconnect_requested_ = false;
  bool sending_ = false;
  bool sends_refused_ = false;
};

}  // namespace zmx
