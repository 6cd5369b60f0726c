// What every card of the router has: an identity, a network block, a temperature, and registers.
//
// What is written and what is read are kept apart, because some register spaces mean one thing in each
// direction. A card that has just been reset heeds nothing until it has been queried.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "sim/engine/types.h"

namespace sim {

inline constexpr unsigned SIGNALS_PER_CARD = 18;
inline constexpr unsigned SIGNALS_PER_FRAME = 576;

using RegisterValues = std::span<const u16>;

class Card : Pinned {
 public:
  enum Class : u8 { INPUT = 1, OUTPUT = 2, CROSSPOINT = 4, MONITOR = 8 };

  struct Identity {
    u16 board_type = 0;
    u8 card_class = 0;  // 0 on a board that is too old to describe itself.
    u16 inputs = 0;
    u16 outputs = 0;
    u8 standards = 0;
    u8 option = 0;
    u8 width = 1;
    std::string name;
  };

  explicit Card(Identity identity) : identity_(std::move(identity)) {}
  virtual ~Card() = default;

  // A card loses all that it was told when it leaves its slot.
  void Pull();
  void Insert() { fitted_ = true; }
  bool fitted() const { return fitted_; }
  bool running() const { return queried_; }

  // Change it while the card is out, and another board goes back in.
  Identity& identity() { return identity_; }
  const Identity& identity() const { return identity_; }

  // In degrees Celsius.
  void SetTemperature(u16 degrees) { temperature_ = degrees; }
  void SetTemperatureMaximum(u16 degrees) { temperature_maximum_ = degrees; }

  // The last value that a register was given.
  std::optional<u16> Written(u8 space, u16 index) const;

  // The F-Link's side. A query's result is whether it is the first since the reset.
  bool Query();
  u16 Read(u8 space, u16 index) const;
  void Write(u8 space, u16 first, RegisterValues values);

 protected:
  static constexpr u8 SPACE_STATUS = 2;
  static constexpr u8 SPACE_CAPABILITY = 80;

  virtual u16 ReadOwn(u8 /*space*/, u16 /*index*/) const { return 0; }
  virtual void OnWrite(u8 /*space*/, u16 /*first*/, RegisterValues /*values*/) {}
  virtual void OnReset() {}

  u16 temperature() const { return temperature_; }

  // The temperature at `first`, its maximum after it, and 0 anywhere else.
  u16 ReadTemperatures(u16 index, u16 first) const;

 private:
  u16 ReadCapability(u16 index) const;
  u16 ReadNetwork(u16 index) const;

  Identity identity_;
  bool fitted_ = true;
  bool queried_ = false;
  u16 temperature_ = 35;
  u16 temperature_maximum_ = 60;
  std::map<u8, std::vector<std::optional<u16>>> written_;
  std::vector<u16> addresses_;  // As last committed, each with its most significant byte first.
};

}  // namespace sim
