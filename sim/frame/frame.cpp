/*
 * Puts a whole frame together from controllers and the equipment around them, and gives access to
 * each part. The constructor makes the controllers first and then Parts, which wires every
 * controller to the shared fans, serial lines, references, buses, card links and networks. Nothing
 * is powered until PowerOn is called. All parts run on the frame's one engine, which is seeded
 * from the options.
 */
#include "sim/frame/frame.h"

#include <algorithm>

#include "sim/board/fast_ethernet.h"
#include "sim/engine/image.h"
#include "sim/frame/card_cage.h"
#include "sim/frame/card_links.h"
#include "sim/frame/fan_tray.h"
#include "sim/frame/flink_bus.h"
#include "sim/frame/lan.h"
#include "sim/frame/references.h"
#include "sim/frame/serial_lines.h"

namespace sim {

struct Frame::Parts {
  Frame& frame;
  // Members are initialised in the order they are declared, so frame and engine must stay ahead of
  // the parts that are built from them.
  Engine& engine = frame.engine_;
  Lan lans[NETWORK_COUNT]{Lan(engine), Lan(engine), Lan(engine)};
  CardCage cards{engine, frame.options_.frames};
  FanTray fans;
  SerialLines serial_lines{engine};
  FLinkBus flinks[2]{FLinkBus(engine), FLinkBus(engine)};
  References references{engine};

  explicit Parts(Frame& whole) : frame(whole) {
    for (const auto& controller : frame.controllers_) Wire(*controller);
    for (FLinkBus& bus : flinks) bus.Attach(cards);
    // The handler keeps a pointer to the cards, so switching points reach them without the two
    // types knowing of each other.
    references.OnSwitchingPoint(std::bind_front(&CardCage::OnSwitchingPoint, &cards));
  }

  void Wire(Controller& controller) {
    fans.Attach(controller);
    serial_lines.Connect(controller);
    references.Attach(controller.fpga());
    // Link numbers match on both sides: a controller's link 1 joins the same bus as the other
    // controller's link 1.
    for (unsigned link = 0; link < std::size(flinks); ++link) flinks[link].Attach(controller.flink(link));
    connect_card_links(cards, controller);
    for (unsigned unit = 0; unit < NETWORK_COUNT; ++unit) lans[unit].Attach(controller.ethernet(unit));
  }
};

Frame::Frame(const FrameOptions& options, const MemorySource& memories, const ImageSource& images)
    : options_(options), engine_(options.seed) {
  for (unsigned i = 0; i < options.controllers; ++i) {
    const auto slot = static_cast<Slot>(i);
    const Controller::Setup setup{
        .slot = slot, .master_mode = options.master_mode, .upgrade = options.upgrade};
    controllers_.push_back(std::make_unique<Controller>(engine_, setup, memories(slot), images(slot)));
  }
  // Has to come last, because Parts wires up the controllers it finds in the frame at that moment.
  parts_ = std::make_unique<Parts>(*this);
}

// Defined here, where Parts is a complete type and can be destroyed.
Frame::~Frame() = default;

void Frame::PowerOn() {
  for (const auto& controller : controllers_) controller->PowerOn();
}

bool Frame::Ready() const {
  // One controller in control is enough, but the cards must be loaded and quiet as well. A frame
  // without controllers is never ready.
  return std::ranges::any_of(controllers_, &Controller::InControl) && parts_->cards.LoadedAndQuiet();
}

std::optional<int> Frame::InputAt(int output) const { return parts_->cards.InputAt(output); }

CardCage& Frame::cards() { return parts_->cards; }
FanTray& Frame::fans() { return parts_->fans; }
// The link must be 0 or 1; the index is not checked.
FLinkBus& Frame::flink(unsigned link) { return parts_->flinks[link]; }
References& Frame::references() { return parts_->references; }

// The network's value is the index, the same number as the controller's Ethernet unit in Wire.
Lan& Frame::lan(Network network) { return parts_->lans[network]; }
SerialLine& Frame::serial(std::string_view name, Slot slot) { return parts_->serial_lines.line(name, slot); }

}  // namespace sim
