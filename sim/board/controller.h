// One controller card: its chips, its power and reset, and the boot loader that starts the image.
// The chips are only declared here; include a model's own header to use it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/board/memories.h"
#include "sim/engine/engine.h"

namespace sim {

class BootFlash;
class CompactFlash;
class ConsoleUart;
class FastEthernet;
class FLinkTransceiver;
class Fpga;
class FpgaConfiguration;
class Image;
class Mpc8270;
class PciBridge;
class Sii0680;
struct Peripherals;

enum class Slot { TOP, BOTTOM };
constexpr const char* slot_name(Slot slot) { return slot == Slot::TOP ? "top" : "bottom"; }

class Controller : Pinned {
 public:
  struct Setup {
    Slot slot = Slot::TOP;
    bool master_mode = false;
    bool upgrade = false;
  };

  // It is off until `PowerOn`.
  Controller(Engine& engine, Setup setup, Memories memories, std::unique_ptr<Image> image);
  ~Controller();

  void PowerOn();   // Throws std::invalid_argument, and stays off, when its environment file is not valid.
  void PowerOff();  // Also from inside a bus access: no further instruction runs.

  bool powered() const { return powered_; }
  unsigned boots() const { return boots_; }  // By power or by the watchdog.
  Slot slot() const { return setup_.slot; }
  Memories& memories() { return memories_; }

  // The board's revision as BRDREV gives it: 0 unset, 1 "1", 2-7 "A"-"F", 8 anything else.
  int revision() const;

  // What the frame sees of it.
  bool InControl() const;
  std::string DisplayText() const;

  Mpc8270& chip();
  ConsoleUart& console();
  Fpga& fpga();
  FpgaConfiguration& fpga_configuration();
  FLinkTransceiver& flink(unsigned link);
  Peripherals& peripherals();
  BootFlash& boot_flash();
  PciBridge& pci();
  Sii0680& ata_controller();
  CompactFlash& compact_flash();
  FastEthernet& ethernet(unsigned unit);

 private:
  struct Chips;

  void Boot();
  void ResetChips();

  Engine& engine_;
  Setup setup_;
  Memories memories_;
  std::unique_ptr<Image> image_;
  std::unique_ptr<Chips> chips_;
  Timer power_down_;
  bool powered_ = false;
  unsigned boots_ = 0;
};

}  // namespace sim
