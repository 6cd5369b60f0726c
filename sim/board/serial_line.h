// A serial cable: the UARTs of one or both controllers at one end, and at the other a test, a peer or a
// terminal. Bytes take their time both ways.
//
//   SerialLine& line = frame.serial("T1");
//   line.OnReceive([&](u8 byte) { ... });
//   line.Send(poll);
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "sim/engine/engine.h"

namespace sim {

struct LineFormat {
  enum class Parity { NONE, ODD, EVEN };

  u32 baud = 9600;
  unsigned data_bits = 8;
  Parity parity = Parity::NONE;
  unsigned stop_bits = 1;

  Time CharacterTime() const;

  // What a receiver set like this makes of a byte that was sent otherwise.
  u8 Decode(u8 byte, const LineFormat& sent) const;
};

class SerialLine : Pinned {
 public:
  class Uart {
   public:
    // Nothing while it is switched off.
    virtual std::optional<LineFormat> Format() const = 0;

    // Whether its line driver is enabled.
    virtual bool Driving() const = 0;

    virtual void Receive(u8 byte) = 0;

   protected:
    ~Uart() = default;
  };

  explicit SerialLine(Engine& engine);

  // The far end. It takes its format from the controllers unless it is given one.
  void SetFormat(const LineFormat& format) { format_ = format; }
  void Send(ByteView bytes);
  void Send(std::string_view text) { Send({reinterpret_cast<const u8*>(text.data()), text.size()}); }
  size_t unsent() const { return outgoing_.size(); }
  void OnReceive(std::function<void(u8)> receiver) { receiver_ = std::move(receiver); }  // Replaces the last.

  // Bytes that were garbled because two controllers drove the line at once.
  unsigned collisions() const { return collisions_; }

  // The controllers' end.
  void Attach(Uart& uart) { uarts_.push_back(&uart); }
  void Carry(const Uart& sender, u8 byte);  // Its last bit has just left.

 private:
  LineFormat FarFormat() const;
  void FinishByte();

  std::vector<Uart*> uarts_;
  std::optional<LineFormat> format_;
  std::deque<u8> outgoing_;
  std::function<void(u8)> receiver_;
  Timer transmitter_;
  unsigned collisions_ = 0;
};

}  // namespace sim
