/*
 * Carries frames between stations through one `Port` for each. `Carry` applies the cut and the
 * filter, learns the sender's address, then hands the frame to the known receiver's port or to all
 * other ports, with the faults drawn for each one. A port sends its queue one frame at a time on
 * the engine's timers.
 */
#include "sim/frame/lan.h"

#include <algorithm>
#include <deque>

namespace sim {
namespace {

constexpr size_t QUEUE_LIMIT = 1024;  // Frames that wait at one port.
constexpr Time HOLD_BACK = 2ms;       // A reordered frame waits at most so long for another to pass it.

MacAddress address_at(ByteView frame, size_t offset) {
  MacAddress address;
  std::ranges::copy(frame.subspan(offset, address.size()), address.begin());
  return address;
}

}  // namespace

// The switch's side of one cable.
class Lan::Port : Pinned {
 public:
  Port(Engine& engine, Station& plugged)
      : station(plugged), wire_(engine, [this] { Deliver(); }), release_(engine, [this] { Release(); }) {}

  void Send(ByteView frame) {
    // The new frame is queued before the held one is released, which is what swaps their order.
    Queue({frame.begin(), frame.end()});
    Release();
  }

  void SendLate(ByteView frame) {
    // Only one frame can be held, so an earlier one goes out first.
    Release();
    held_.assign(frame.begin(), frame.end());
    release_.After(HOLD_BACK);
  }

  Station& station;

 private:
  void Release() {
    release_.Cancel();
    if (!held_.empty()) Queue(std::exchange(held_, {}));
  }

  void Queue(Bytes frame) {
    // A full queue drops the newest frame.
    if (queue_.size() == QUEUE_LIMIT) return;
    // The frame on the wire stays at the front of the queue until it is delivered, so an empty
    // queue means an idle wire.
    if (queue_.empty()) wire_.After(time_on_wire(frame.size()));
    queue_.push_back(std::move(frame));
  }

  void Deliver() {
    const Bytes frame = std::move(queue_.front());
    queue_.pop_front();
    if (!queue_.empty()) wire_.After(time_on_wire(queue_.front().size()));
    station.Receive(frame);
  }

  std::deque<Bytes> queue_;
  Bytes held_;
  Timer wire_;
  Timer release_;
};

Lan::Lan(Engine& engine) : engine_(engine) {}
Lan::~Lan() = default;

void Lan::Attach(Station& station) {
  ports_.push_back(std::make_unique<Port>(engine_, station));
  station.PlugInto(this);
}

void Lan::Detach(Station& station) {
  station.PlugInto(nullptr);
  std::erase_if(ports_, [&](const auto& port) { return &port->station == &station; });
  // Forgetting the addresses lets later frames to them go to all ports again.
  std::erase_if(learnt_, [&](const auto& entry) { return entry.second == &station; });
}

void Lan::Carry(const Station& sender, ByteView frame) {
  if (cut_ || frame.size() < ETHERNET_HEADER_SIZE || (filter_ && !filter_(sender, frame))) return;
  const MacAddress from = address_at(frame, BROADCAST_MAC.size());
  // A group address, with the low bit of its first byte set, is not learnt, so broadcasts keep
  // reaching everyone.
  if ((from[0] & 1) == 0) learnt_[from] = &sender;
  const auto known = learnt_.find(address_at(frame, 0));

  const auto happens = [this](double chance) { return chance > 0 && engine_.random().Chance(chance); };
  for (const auto& port : ports_) {
    if (&port->station == &sender || (known != learnt_.end() && known->second != &port->station)) continue;
    if (happens(faults_.loss)) continue;
    if (happens(faults_.duplication)) port->Send(frame);
    happens(faults_.reordering) ? port->SendLate(frame) : port->Send(frame);
  }
}

}  // namespace sim
