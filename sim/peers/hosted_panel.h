// A control panel with no logic of its own: it shows what the controller sends, and tells of one key's
// movement at each poll. Keys, lamps and displays count from 1.
#pragma once

#include <deque>
#include <string>

#include "sim/peers/tlink_device.h"

namespace sim {

class HostedPanel final : public TlinkDevice {
 public:
  HostedPanel(TlinkBus& bus, u8 address) : TlinkDevice(bus, address) {}

  void Press(u8 key) { movements_.push_back({PRESSED, key}); }
  void Release(u8 key) { movements_.push_back({RELEASED, key}); }
  void Tap(u8 key) {
    Press(key);
    Release(key);
  }
  void SetJoystick(u8 contacts) { joystick_ = contacts; }  // A bit for each that is closed.
  bool HasNews() const { return !movements_.empty() || joystick_ != told_joystick_; }

  // Texts come without the blanks at their ends. A key panel's legends may go on in a suffix.
  std::string legend(u8 item) const { return At(item).legend; }
  std::string suffix(u8 item) const { return At(item).suffix; }
  unsigned lamp(u8 item) const { return At(item).lamp; }
  std::optional<unsigned> value(u8 item) const { return At(item).value; }  // Shown in place of a legend.

  // What the last set-up said that it is.
  std::optional<u8> type_code() const { return type_code_; }

  // Those with an item that was cut short, or without the code that ends them.
  unsigned malformed_updates() const { return malformed_updates_; }

  // Neither shows nor answers the next update packets.
  void DropUpdates(unsigned count) { updates_to_drop_ = count; }

 private:
  enum Action : u8 { NONE, PRESSED, RELEASED };

  struct Movement {
    Action action = NONE;
    u8 key = 0;
  };

  struct Item {
    std::string legend = {};
    std::string suffix = {};
    unsigned lamp = 0;
    std::optional<unsigned> value = {};
  };

  Bytes TakeNews() override;
  Bytes Serve(const Bytes& body) override;
  Bytes Report(Movement movement);
  Bytes Update(ByteView items);
  size_t Show(ByteView item);
  bool HasSuffixes() const;
  Item At(u8 item) const;

  std::deque<Movement> movements_;
  u8 joystick_ = 0;
  u8 told_joystick_ = 0;
  std::optional<u8> type_code_;
  std::map<u8, Item> items_;
  unsigned updates_to_drop_ = 0;
  unsigned malformed_updates_ = 0;
};

}  // namespace sim
