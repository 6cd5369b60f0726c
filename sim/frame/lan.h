// A switched 100 Mb/s network. It learns addresses, queues for each port at line rate, and never returns a
// frame to its sender.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "sim/board/ethernet.h"
#include "sim/engine/engine.h"

namespace sim {

class Lan final : public Medium, Pinned {
 public:
  // Chances for each frame and receiver.
  struct Faults {
    double loss = 0;
    double duplication = 0;
    double reordering = 0;
  };

  // Sees every frame that is sent; returning false drops it.
  using Filter = std::function<bool(const Station& sender, ByteView frame)>;

  explicit Lan(Engine& engine);
  ~Lan();

  void Attach(Station& station);
  void Detach(Station& station);

  void Cut(bool cut) { cut_ = cut; }
  bool cut() const { return cut_; }
  void SetFaults(Faults faults) { faults_ = faults; }
  void SetFilter(Filter filter) { filter_ = std::move(filter); }

  void Carry(const Station& sender, ByteView frame) override;

 private:
  class Port;

  Engine& engine_;
  std::vector<std::unique_ptr<Port>> ports_;
  std::map<MacAddress, const Station*> learnt_;
  bool cut_ = false;
  Faults faults_;
  Filter filter_;
};

}  // namespace sim
