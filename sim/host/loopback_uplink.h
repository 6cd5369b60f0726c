// The default uplink, which needs no privileges: libslirp turns the controllers' packets into sockets on the
// host's loopback addresses, and back.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "sim/frame/lan.h"
#include "sim/host/poller.h"
#include "sim/host/uplink_gate.h"

struct Slirp;

namespace sim {

class LoopbackUplink final : public Station, Poller::Source {
 public:
  LoopbackUplink(Engine& engine, Poller& poller, Lan& lan);
  ~LoopbackUplink() override;

  // Makes a controller's services listen on a loopback address. Throws std::runtime_error.
  void Publish(IpAddress controller, IpAddress loopback);

  void Receive(ByteView frame) override;

 private:
  struct Callbacks;

  void Prepare() override;
  void Dispatch() override;
  bool Forward(u8 protocol, Endpoint service);
  void ForwardPassivePort(Endpoint data_port);

  Engine& engine_;
  Lan& lan_;
  UplinkGate gate_;
  std::map<IpAddress, IpAddress> loopback_of_;
  std::deque<Endpoint> passive_ports_;  // The few that were announced last.
  std::unique_ptr<Slirp, void (*)(Slirp*)> slirp_;
};

}  // namespace sim
