/*
 * Builds the chips of one controller card, wires them together and takes the card through
 * power-on, boot and power-off. PowerOn leads to Boot, which resets the chips, starts the firmware
 * image on the core and then starts the watchdog, whose callback is Boot again. PowerOff stops
 * both and resets the chips, at once or through a timer. The models are built once and live
 * through all of this, so state that ResetChips leaves alone carries over.
 */
#include "sim/board/controller.h"

#include <cctype>

#include "sim/board/boot_flash.h"
#include "sim/board/console_uart.h"
#include "sim/board/display.h"
#include "sim/board/fast_ethernet.h"
#include "sim/board/flink_transceiver.h"
#include "sim/board/fpga.h"
#include "sim/board/fpga_configuration.h"
#include "sim/board/mpc8270.h"
#include "sim/board/peripherals.h"
#include "sim/board/sii0680.h"
#include "sim/board/watchdog.h"

namespace sim {
namespace {

constexpr int LAST_EARLY_REVISION = 5;
constexpr u32 BOTTOM_SLOT_PIN = 0x01000000;
constexpr u32 FPGA_CONTROL_WORD = 796;

}  // namespace

// Each model claims its addresses and pins as it is built.
struct Controller::Chips {
  Controller& card;
  Mpc8270 cpu{card.engine_};
  Watchdog watchdog{cpu, [this] { card.Boot(); }};
  ConsoleUart console{cpu};
  Display display{cpu.port('C')};
  Fpga fpga{cpu,
            {.master_mode = card.setup_.master_mode, .controller_address = static_cast<u8>(card.slot())}};
  Peripherals peripherals{cpu, fpga, card.memories_};
  FpgaConfiguration fpga_configuration{cpu, fpga};
  FLinkTransceiver flinks[2]{{card.engine_, fpga, 0}, {card.engine_, fpga, 1}};
  BootFlash boot_flash{cpu, card.memories_.flash, [this] { card.PowerOff(); }};
  PciBridge pci{cpu};
  CompactFlash compact_flash{card.engine_, card.memories_.compact_flash, [this] { card.PowerOff(); }};
  Sii0680 ata_controller{cpu, pci, compact_flash};
  FastEthernet ethernet[3]{{cpu, 0}, {cpu, 1}, {cpu, 2}};

  explicit Chips(Controller& controller) : card(controller) {
    cpu.port('A').Drive(BOTTOM_SLOT_PIN, card.slot() == Slot::BOTTOM);
  }
};

// Chips reads engine_, setup_ and memories_ through its reference while this constructor is still
// running, so they have to be initialised before chips_.
Controller::Controller(Engine& engine, Setup setup, Memories memories, std::unique_ptr<Image> image)
    : engine_(engine),
      setup_(setup),
      memories_(std::move(memories)),
      image_(std::move(image)),
      chips_(std::make_unique<Chips>(*this)),
      power_down_(engine, [this] { ResetChips(); }) {}

// Defined here because Chips is a complete type only in this file, and destroying it needs that.
Controller::~Controller() = default;

// The boot loader reads its environment afresh at each power-on, so an edited file counts from then on.
void Controller::PowerOn() {
  if (powered_) return;
  // Without a file name the environment handed over in `memories` stays in use.
  if (!memories_.environment_file.empty())
    memories_.environment = read_environment(memories_.environment_file);
  powered_ = true;
  Boot();
}

void Controller::PowerOff() {
  powered_ = false;
  // Otherwise the watchdog could boot a card that has no power.
  chips_->watchdog.Stop();
  chip().core().Stop();
  // A model that is in the middle of an access must finish it before it is reset.
  engine_.IsRunning(chip().core()) ? power_down_.After(0ns) : ResetChips();
}

void Controller::ResetChips() {
  // If power returns before the delayed reset has run, Boot gets here first; left pending, that
  // reset would hit the newly started firmware.
  power_down_.Cancel();
  // Letters up to D give at most 5 and count as early, E gives 6. A missing variable gives 0, so
  // it counts as early too.
  const bool early_board = revision() <= LAST_EARLY_REVISION;
  chip().Reset(early_board);
  chips_->boot_flash.Place(early_board);
  chips_->display.Blank();
  chips_->peripherals.Reset();
}

// Also the path of a watchdog restart, so boots_ counts those as well. The environment file is not
// read again here, only in PowerOn.
void Controller::Boot() {
  ResetChips();
  ++boots_;
  std::vector<std::string> arguments = {"zmx-fc"};
  if (setup_.upgrade) arguments.emplace_back("upgrade");
  chip().core().Start(image_->Load(), std::move(arguments), memories_.environment);
  chips_->watchdog.Start();
}

// Gives 1 for "1", 2 for "A" and 7 for "F", in either case. Text that is empty, longer than one
// character or not in the list gives 8, later than every known revision.
int Controller::revision() const {
  constexpr std::string_view KNOWN = "1ABCDEF";
  const std::string_view text = memories_.Variable("BRDREV");
  if (text.data() == nullptr) return 0;
  const size_t index = text.size() == 1 ? KNOWN.find(static_cast<char>(std::toupper(text[0]))) : KNOWN.size();
  return static_cast<int>(std::min(index, KNOWN.size())) + 1;
}

bool Controller::InControl() const { return powered_ && chips_->fpga.Word(FPGA_CONTROL_WORD) != 0; }
std::string Controller::DisplayText() const { return chips_->display.Text(); }

Mpc8270& Controller::chip() { return chips_->cpu; }
ConsoleUart& Controller::console() { return chips_->console; }
Fpga& Controller::fpga() { return chips_->fpga; }
Peripherals& Controller::peripherals() { return chips_->peripherals; }
FpgaConfiguration& Controller::fpga_configuration() { return chips_->fpga_configuration; }
// `link` indexes the array directly and has to be 0 or 1.
FLinkTransceiver& Controller::flink(unsigned link) { return chips_->flinks[link]; }
BootFlash& Controller::boot_flash() { return chips_->boot_flash; }
PciBridge& Controller::pci() { return chips_->pci; }
Sii0680& Controller::ata_controller() { return chips_->ata_controller; }
CompactFlash& Controller::compact_flash() { return chips_->compact_flash; }
// `unit` has to be 0, 1 or 2.
FastEthernet& Controller::ethernet(unsigned unit) { return chips_->ethernet[unit]; }

}  // namespace sim
