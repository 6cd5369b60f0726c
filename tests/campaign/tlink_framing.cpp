#include "tests/campaign/tlink_framing.h"

namespace zmx::test::campaign {
namespace {

constexpr sim::u8 START_WITH_LENGTH = 0xFD;
constexpr size_t LEAST_LENGTH = 3;  // Command, address and checksum.

// Of the bytes after the start: 0 for a byte that starts no frame of a fixed length.
constexpr size_t fixed_length(sim::u8 start) {
  switch (start) {
    case 0xFA:
      return 3;
    case 0xFB:
      return 7;
    case 0xFC:
      return 13;
    case 0xFE:
      return 255;
    default:
      return 0;
  }
}

}  // namespace

std::optional<sim::Bytes> TlinkFraming::Feed(sim::u8 byte) {
  switch (state_) {
    case State::HUNTING:
      expected_ = fixed_length(byte);
      if (expected_ == 0 && byte != START_WITH_LENGTH) return std::nullopt;
      state_ = expected_ == 0 ? State::LENGTH : State::COLLECTING;
      sum_ = 0;
      body_.clear();
      return std::nullopt;
    case State::LENGTH:
      // A length too short for any frame is dropped, and the framer hunts again from the next byte.
      state_ = byte < LEAST_LENGTH ? State::HUNTING : State::COLLECTING;
      expected_ = byte;
      sum_ = byte;
      return std::nullopt;
    case State::COLLECTING:
      break;
  }
  if (body_.size() + 1 < expected_) {
    body_.push_back(byte);
    sum_ = static_cast<sim::u8>(sum_ + byte);
    return std::nullopt;
  }
  state_ = State::HUNTING;
  if (byte != sum_) return std::nullopt;
  return std::move(body_);
}

}  // namespace zmx::test::campaign
