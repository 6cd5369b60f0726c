// A master-control router on a Tlink line: it hands over one request at each poll, and keeps the route
// updates that the controller broadcasts.
#pragma once

#include <deque>
#include <utility>

#include "sim/peers/tlink_device.h"

namespace sim {

class TmcRouter final : public TlinkDevice {
 public:
  TmcRouter(TlinkBus& bus, u8 address) : TlinkDevice(bus, address) {}

  // Such as `tlink::take(12, 5)`.
  void Request(const Bytes& request) { requests_.push_back(request); }
  bool HasNews() const { return !requests_.empty(); }

  // Those since the last time, in the form of `tlink::take`.
  std::vector<Bytes> TakeBroadcasts() { return std::exchange(broadcasts_, {}); }

 private:
  Bytes TakeNews() override;
  Bytes Serve(const Bytes& body) override;

  std::deque<Bytes> requests_;
  std::vector<Bytes> broadcasts_;
};

}  // namespace sim
