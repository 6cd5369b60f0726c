/*
 * Cuts messages out of a byte stream with one small state machine per protocol. An unfinished
 * message that has run out of time is dropped when the next byte arrives, and that byte may itself
 * start a new one. A finished message is returned as a view of the framer's own buffer, which a
 * reset does not overwrite.
 */
#include "control/ports/framers.h"

#include "control/tlink/tlink_frames.h"

namespace zmx {
namespace {

using Signal = FramerStep::Signal;

// The signed difference keeps this right when the clock wraps: deadline 0x10 and now 0xFFFFFFF0
// differ by 32, so it is not yet reached.
constexpr bool has_reached(u32 deadline, u32 now) { return static_cast<s32>(deadline - now) <= 0; }

}  // namespace

FramerStep AsciiFramer::Feed(u8 byte, u32 now_ms, FramerCounters& counters) {
  ++counters.characters_in;
  const Signal signal = DropStaleLine(now_ms, counters) ? Signal::ERROR : Signal::ACTIVITY;
  if (length_ == 0 && byte != '.') {
    ++counters.malformed;
    return {};
  }

  deadline_ = now_ms + FRAMER_TIMEOUT_MS;
  // The length is at least 1 here, since an empty line lets only "." through. Erasing the "."
  // empties the line.
  if (byte == '\b') {
    --length_;
    return {signal};
  }
  line_[length_++] = byte;
  if (byte != '\r') return {signal};

  ++counters.commands_out;
  // Taken before the reset, which zeroes the length.
  const std::span<const u8> line = std::span(line_).first(length_);
  Reset();
  return {signal, line};
}

// A carriage return as byte 200 still completes a line; without one, byte 201 drops it, whatever
// that byte is.
bool AsciiFramer::DropStaleLine(u32 now_ms, FramerCounters& counters) {
  if (length_ == MAX_LINE)
    ++counters.too_long;
  else if (length_ != 0 && has_reached(deadline_, now_ms))
    ++counters.discards;
  else
    return false;
  Reset();
  return true;
}

FramerStep TlinkFramer::Feed(u8 byte, u32 now_ms, u8 own_address, FramerCounters& counters) {
  ++counters.characters_in;
  if (state_ == State::HUNTING) return Start(byte, now_ms);
  if (has_reached(deadline_, now_ms)) {
    ++counters.discards;
    Reset();
    Start(byte, now_ms);
    return {Signal::ERROR};
  }
  return state_ == State::LENGTH ? TakeLength(byte, counters) : Collect(byte, own_address, counters);
}

FramerStep TlinkFramer::Start(u8 byte, u32 now_ms) {
  expected_ = tlink_fixed_length(byte);
  if (expected_ == 0 && byte != TLINK_START_COUNTED) return {Signal::ERROR};
  state_ = expected_ == 0 ? State::LENGTH : State::COLLECTING;
  length_ = 0;
  sum_ = 0;
  // Each frame is timed from its own start byte: a deadline set only at a reset would drop the first frame
  // after a quiet spell.
  deadline_ = now_ms + FRAMER_TIMEOUT_MS;
  return {};
}

FramerStep TlinkFramer::TakeLength(u8 byte, FramerCounters& counters) {
  if (byte < TLINK_MIN_LENGTH) {
    ++counters.malformed;
    Reset();
    return {Signal::ERROR};
  }
  state_ = State::COLLECTING;
  expected_ = byte;
  sum_ = byte;
  return {};
}

FramerStep TlinkFramer::Collect(u8 byte, u8 own_address, FramerCounters& counters) {
  body_[length_++] = byte;
  if (length_ < expected_) {
    sum_ += byte;
    return {};
  }

  // Only the state changes, so the length still serves for the span below.
  Reset();
  // The sum is modulo 256 and leaves out the start byte and the checksum: 0x90 and 0x80 need 0x10.
  if (byte != sum_) {
    ++counters.malformed;
    return {Signal::ERROR};
  }
  const u8 address = body_[1];
  if (address != own_address && address != TLINK_BROADCAST_ADDRESS) return {};
  ++counters.commands_out;
  return {Signal::ACTIVITY, std::span(body_).first(length_)};
}

}  // namespace zmx
