// Joins a network of the frame to a TAP device that exists already, frame for frame.
#pragma once

#include <string>

#include "sim/engine/descriptor.h"
#include "sim/frame/lan.h"
#include "sim/host/poller.h"

namespace sim {

class TapUplink final : public Station, Pinned {
 public:
  // Throws std::runtime_error.
  TapUplink(Poller& poller, Lan& lan, const std::string& device);
  ~TapUplink() { lan_.Detach(*this); }

  void Receive(ByteView frame) override;

 private:
  void ReadFrames();

  Lan& lan_;
  Descriptor tap_;
  InputWatch input_;
};

}  // namespace sim
