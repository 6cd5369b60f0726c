#include "sim/board/serial_line.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// A receiver samples each bit in its middle, so the rates may differ by about this much.
constexpr int BAUD_TOLERANCE_PERCENT = 4;

// Never the byte itself, so that a garbled byte is never taken for a good one.
u8 garbled(u8 byte) { return static_cast<u8>(byte ^ 0xD5); }

}  // namespace

Time LineFormat::CharacterTime() const {
  const unsigned bits = 1 + data_bits + (parity == Parity::NONE ? 0 : 1) + stop_bits;
  return Time(1s) * bits / baud;
}

u8 LineFormat::Decode(u8 byte, const LineFormat& sent) const {
  const std::int64_t difference = std::abs(std::int64_t{baud} - sent.baud);
  const bool readable = difference * 100 <= std::int64_t{baud} * BAUD_TOLERANCE_PERCENT &&
                        data_bits == sent.data_bits && parity == sent.parity;
  return static_cast<u8>((readable ? byte : garbled(byte)) & ((1u << data_bits) - 1));
}

SerialLine::SerialLine(Engine& engine) : transmitter_(engine, [this] { FinishByte(); }) {}

// That of the controller which drives the line, or else of any that listens.
LineFormat SerialLine::FarFormat() const {
  if (format_) return *format_;
  std::optional<LineFormat> found;
  for (const Uart* uart : uarts_)
    if (const auto format = uart->Format(); format && (!found || uart->Driving())) found = format;
  return found.value_or(LineFormat{});
}

void SerialLine::Send(ByteView bytes) {
  outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
  if (!outgoing_.empty() && !transmitter_.armed()) transmitter_.After(FarFormat().CharacterTime());
}

void SerialLine::FinishByte() {
  const u8 byte = outgoing_.front();
  outgoing_.pop_front();
  const LineFormat sent = FarFormat();
  if (!outgoing_.empty()) transmitter_.At(transmitter_.when() + sent.CharacterTime());

  for (Uart* uart : uarts_)
    if (const auto format = uart->Format()) uart->Receive(format->Decode(byte, sent));
}

void SerialLine::Carry(const Uart& sender, u8 byte) {
  const std::optional<LineFormat> sent = sender.Format();
  if (!sent || !sender.Driving()) return;

  if (std::ranges::count_if(uarts_, &Uart::Driving) > 1) {
    ++collisions_;
    byte = garbled(byte);
  }
  if (receiver_) receiver_(FarFormat().Decode(byte, *sent));
}

}  // namespace sim
