// The router frame: its controllers and everything that they are wired to. The parts are only declared
// here; include a model's own header to use it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "sim/board/controller.h"
#include "sim/frame/addresses.h"

namespace sim {

class CardCage;
class FanTray;
class FLinkBus;
class Lan;
class References;
class SerialLine;

struct FrameOptions {
  u64 seed = 1;
  unsigned controllers = 2;
  unsigned frames = 1;
  bool master_mode = false;
  bool upgrade = false;
};

class Frame : Pinned {
 public:
  using MemorySource = std::function<Memories(Slot)>;
  using ImageSource = std::function<std::unique_ptr<Image>(Slot)>;

  // The controllers are off until `PowerOn`.
  Frame(const FrameOptions& options, const MemorySource& memories, const ImageSource& images);
  ~Frame();

  void PowerOn();

  // A controller is in control, and the cards are loaded and quiet.
  bool Ready() const;

  // The input that the cards pass to an output, both from 1.
  std::optional<int> InputAt(int output) const;

  const FrameOptions& options() const { return options_; }
  Engine& engine() { return engine_; }
  Time now() const { return engine_.now(); }
  void RunFor(Time duration) { engine_.RunFor(duration); }
  bool RunUntil(const std::function<bool()>& condition, Time limit) {
    return engine_.RunUntil(condition, limit);
  }

  const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
  Controller& controller(Slot slot) const { return *controllers_.at(static_cast<size_t>(slot)); }
  Controller& top() const { return controller(Slot::TOP); }
  Controller& bottom() const { return controller(Slot::BOTTOM); }

  Lan& lan(Network network);
  CardCage& cards();
  FanTray& fans();
  FLinkBus& flink(unsigned link);  // The top controller talks on 0, the bottom one on 1.
  References& references();

  // "S1"-"S5", "T1"-"T4", "FT1" or "FT2". The slot matters for S5, FT1 and FT2.
  SerialLine& serial(std::string_view name, Slot slot = Slot::TOP);

 private:
  struct Parts;

  FrameOptions options_;
  Engine engine_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sim
