/*
 * Answers register reads that software clocks in bit by bit over two lines of port C. Each rising
 * clock edge advances a state machine from preamble to request to reply and back. Data is sampled
 * from the levels given to OnPins() and returned by driving the data line from outside, so
 * software sees it only while that pin is not an output.
 */
#include "sim/board/phy.h"

namespace sim {
namespace {

constexpr unsigned PREAMBLE_BITS = 32;
constexpr unsigned REQUEST_BITS = 14;
constexpr unsigned REPLY_BITS = 17;  // A zero, then the value.

// Start, read, address 16.
constexpr u32 READ_REQUEST = 0b01'10'10000;
constexpr unsigned REGISTER_BITS = 5;

constexpr u32 STATUS = 1;
constexpr u16 STATUS_ABILITIES = 0x7949;
constexpr u16 STATUS_LINK = 0x0004;
constexpr u32 RESOLVED_STATUS = 17;
constexpr u16 RESOLVED_1000_FULL = 0xA000;
constexpr u16 RESOLVED_100_FULL = 0x6000;

}  // namespace

Phy::Phy(Mpc8270& chip, Uplink uplink)
    : port_(chip.port('C')),
      clock_line_(uplink == REAR ? 0x04000000 : 0x00100000),
      data_line_(clock_line_ << 1),
      link_(uplink == REAR ? Link::MBIT_1000 : Link::DOWN) {
  // Only the clock is listened to, so a call with the clock high is a rising edge.
  port_.Listen(clock_line_, *this);
}

void Phy::Reset() { Enter(Phase::PREAMBLE); }

void Phy::Enter(Phase phase) {
  phase_ = phase;
  bits_ = shift_ = 0;
  // Lets go of the data line, which then idles high.
  port_.Drive(data_line_, true);
}

void Phy::OnPins(u32 levels, u32 /*changed*/) {
  if ((levels & clock_line_) == 0) return;
  const bool high = (levels & data_line_) != 0;

  switch (phase_) {
    case Phase::PREAMBLE:
      // Needs at least 32 ones in a row, and an earlier zero starts the count again. The first
      // zero after them is already the first request bit, hence the fall through.
      if (high || bits_ < PREAMBLE_BITS) {
        bits_ = high ? bits_ + 1 : 0;
        break;
      }
      Enter(Phase::REQUEST);
      [[fallthrough]];
    case Phase::REQUEST:
      shift_ = shift_ << 1 | (high ? 1 : 0);
      if (++bits_ == REQUEST_BITS) OnRequest(shift_);
      break;
    case Phase::REPLY:
      // The edge after the last reply bit releases the line.
      if (bits_ == REPLY_BITS) return Enter(Phase::PREAMBLE);
      // The value has 16 bits, so the first shift, by 16, yields the leading zero; bits 15 to 0
      // follow.
      port_.Drive(data_line_, (shift_ >> (REPLY_BITS - ++bits_) & 1) != 0);
      break;
  }
}

void Phy::OnRequest(u32 request) {
  // Other requests, writes included, get no reply, and a new preamble is needed.
  if (absent_ || request >> REGISTER_BITS != READ_REQUEST) return Enter(Phase::PREAMBLE);
  Enter(Phase::REPLY);
  // Must follow Enter(), which clears shift_.
  shift_ = Register(request % (1u << REGISTER_BITS));
}

// Without a link the speed keeps its highest value.
u16 Phy::Register(u32 number) const {
  if (number == STATUS) return link_ == Link::DOWN ? STATUS_ABILITIES : STATUS_ABILITIES | STATUS_LINK;
  if (number == RESOLVED_STATUS) return link_ == Link::MBIT_100 ? RESOLVED_100_FULL : RESOLVED_1000_FULL;
  return 0;
}

}  // namespace sim
