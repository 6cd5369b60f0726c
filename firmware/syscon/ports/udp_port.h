// The core's datagram port. The core's main thread opens and closes it.
#pragma once

#include "net/udp.h"
#include "syscon/ports/port_io.h"

namespace zmx {

class CUdpSocketPort final : public IDatagramPortIO {
 public:
  bool Open(int localPort, int remotePort);

  void Shutdown() override { udp_close(&endpoint_); }
  TPortKind GetPortKind() const override { return PORT_UDP; }
  int GetPortId() const override { return local_port_; }

  semaphore* GetReceiveEvent() override { return udp_event(&endpoint_); }
  bool SendTo(in_addr address, std::span<const u8> data) override;
  size_t ReceiveFrom(std::span<u8> buffer, in_addr* sender) override;

 private:
  udp_endpoint endpoint_;
  u16 local_port_ = 0;
  u16 remote_port_ = 0;
};

}  // namespace zmx
