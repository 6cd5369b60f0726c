// Cut a port's bytes into Talvex lines or Tlink frames. They do no I/O and are told the time; each is fed
// by one thread.
#pragma once

#include <array>
#include <span>

#include "router/flink/framer.h"

namespace zmx {

using FramerCounters = FLinkFramer::Counters;

// How long an unfinished message is kept.
inline constexpr u32 FRAMER_TIMEOUT_MS = 60000;

// What became of a byte.
struct FramerStep {
  enum class Signal { NONE, ACTIVITY, ERROR };

  Signal signal = Signal::NONE;      // For the front panel.
  std::span<const u8> message = {};  // The one that it completed, valid until the next byte.
};

// A line runs from "." to a carriage return, and keeps both.
class AsciiFramer {
 public:
  static constexpr size_t MAX_LINE = 200;

  FramerStep Feed(u8 byte, u32 now_ms, FramerCounters& counters);
  void Reset() { length_ = 0; }

 private:
  bool DropStaleLine(u32 now_ms, FramerCounters& counters);

  u32 deadline_ = 0;  // From the last byte.
  size_t length_ = 0;
  std::array<u8, MAX_LINE> line_{};
};

// A message is a frame's command, address, data and checksum. Frames for other addresses are passed over.
class TlinkFramer {
 public:
  static constexpr size_t MAX_BODY = 255;  // The most that a length byte can announce.

  FramerStep Feed(u8 byte, u32 now_ms, u8 own_address, FramerCounters& counters);
  void Reset() { state_ = State::HUNTING; }

 private:
  enum class State : u8 { HUNTING, LENGTH, COLLECTING };

  FramerStep Start(u8 byte, u32 now_ms);
  FramerStep TakeLength(u8 byte, FramerCounters& counters);
  FramerStep Collect(u8 byte, u8 own_address, FramerCounters& counters);

  u32 deadline_ = 0;  // From the start byte.
  State state_ = State::HUNTING;
  u8 length_ = 0;
  u8 expected_ = 0;
  u8 sum_ = 0;
  std::array<u8, MAX_BODY> body_{};
};

}  // namespace zmx
