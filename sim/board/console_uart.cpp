/*
 * Carries bytes between the attached terminals and buffers in memory, following descriptors that
 * the firmware keeps in dual-port RAM. Poll is called after each event that could allow progress,
 * and arms a timer for each direction that is enabled and owns a descriptor. When a timer fires,
 * FinishTransmit or FinishReceive moves the data, hands the descriptor back, steps to the next and
 * polls again. Nothing moves until InitialiseParameters has read where the descriptors are.
 */
#include "sim/board/console_uart.h"

namespace sim {
namespace {

constexpr u32 REGISTERS = 0x11A80;
constexpr u32 SMCMR = 2;
constexpr u32 CMXSMR = 0x11B0C;
constexpr u32 FROM_BRG7 = 0x10;
constexpr unsigned SUB_BLOCK = 8;
constexpr u32 PARAMETER_POINTER = 0x87FC;

constexpr u16 MODE_UART_8N1 = 0x4820;
constexpr u16 MODE_RECEIVE = 1;
constexpr u16 MODE_TRANSMIT = 2;

constexpr u32 DESCRIPTOR_SIZE = 8;
constexpr u32 DESCRIPTOR_AREA_SIZE = 0x200;
constexpr u32 OWNED = 0x8000;
constexpr u32 WRAP = 0x2000;
constexpr u16 FRAMING_ERROR = 0x0010;

constexpr u32 TERMINAL_BAUD = 115200;
constexpr u32 BAUD_TOLERANCE_PERCENT = 4;  // A UART samples each bit in its middle.
// Ten bits for each byte, with the start and stop bits, come to about 87 microseconds.
constexpr Time BYTE_TIME = 10 * Time(1s) / TERMINAL_BAUD;

// A descriptor holds its status at 0, its length at 2 and its buffer's address at 4. The one
// marked WRAP leads back to the base.
u32 following(u32 descriptor, u32 status, u32 base) {
  return (status & WRAP) != 0 ? base : descriptor + DESCRIPTOR_SIZE;
}

}  // namespace

ConsoleUart::ConsoleUart(Mpc8270& chip)
    : chip_(chip),
      ram_(chip.dual_port_ram()),
      transmitter_(chip.engine(), [this] { FinishTransmit(); }),
      receiver_(chip.engine(), [this] { FinishReceive(); }) {
  chip.internal().Map(REGISTERS, 12, *this);
  chip.AddLatches(CMXSMR, 4);
  // Any opcode sent to this sub-block is taken as a request to initialise.
  chip.OnCommand(SUB_BLOCK, [this](unsigned /*opcode*/) { InitialiseParameters(); });
}

void ConsoleUart::Type(std::string_view text) {
  for (const char byte : text) typed_.push_back({byte, 0});
  Poll();
}

void ConsoleUart::TypeWithFramingError(char byte) {
  typed_.push_back({byte, FRAMING_ERROR});
  Poll();
}

// A transmission already under way still finishes; releasing the transmitter polls, so that
// waiting output resumes.
void ConsoleUart::StickTransmitter(bool stuck) {
  stuck_ = stuck;
  Poll();
}

u32 ConsoleUart::Read(u32 offset, unsigned /*bytes*/) { return offset == SMCMR ? mode_ : 0; }

void ConsoleUart::Write(u32 offset, unsigned /*bytes*/, u32 value) {
  if (offset == SMCMR) mode_ = static_cast<u16>(value);
  Poll();
}

// Typed bytes stay queued and are delivered once the firmware has initialised the port again.
void ConsoleUart::Reset() {
  mode_ = 0;
  initialised_ = false;
  transmitter_.Cancel();
  receiver_.Cancel();
}

void ConsoleUart::InitialiseParameters() {
  const u32 parameters = ram_.Load(PARAMETER_POINTER, 2);
  receive_descriptor_ = receive_base_ = ram_.Load(parameters, 2);
  transmit_descriptor_ = transmit_base_ = ram_.Load(parameters + 2, 2);
  // The firmware hands over a descriptor by writing RAM, without touching a register, so the watch
  // is what notices it. It covers 0x200 bytes, or 64 descriptors, from the lower table.
  ram_.Watch(*this, std::min(receive_base_, transmit_base_), DESCRIPTOR_AREA_SIZE);
  initialised_ = true;
}

void ConsoleUart::OnRamWrite(u32 /*offset*/) { Poll(); }

bool ConsoleUart::LineMatchesTerminal() const {
  // Any other clock source counts as 0 baud, which is never within the tolerance.
  const u32 baud = chip_.Latch(CMXSMR, 1) == FROM_BRG7 ? chip_.BaudRateGeneratorHz(7) / 16 : 0;
  const u32 difference = baud > TERMINAL_BAUD ? baud - TERMINAL_BAUD : TERMINAL_BAUD - baud;
  // The two enable bits are left out of the comparison. The difference has to be below 4608 baud,
  // so 119807 passes and 119808 does not.
  return (mode_ & ~(MODE_RECEIVE | MODE_TRANSMIT)) == MODE_UART_8N1 &&
         difference * 100 < TERMINAL_BAUD * BAUD_TOLERANCE_PERCENT;
}

void ConsoleUart::Poll() {
  if (!initialised_) return;
  const auto owns = [this](u32 descriptor) { return (ram_.Load(descriptor, 2) & OWNED) != 0; };
  // An armed timer blocks a second start, so Poll may be called at any moment. The delay covers
  // the whole buffer, and its bytes all appear at the end.
  if ((mode_ & MODE_TRANSMIT) != 0 && !stuck_ && !transmitter_.armed() && owns(transmit_descriptor_))
    transmitter_.After(BYTE_TIME * ram_.Load(transmit_descriptor_ + 2, 2));
  if ((mode_ & MODE_RECEIVE) != 0 && !typed_.empty() && !receiver_.armed() && owns(receive_descriptor_))
    receiver_.After(BYTE_TIME);
}

void ConsoleUart::FinishTransmit() {
  const u32 descriptor = transmit_descriptor_;
  const u32 status = ram_.Load(descriptor, 2);
  const bool legible = LineMatchesTerminal();
  for (const u8 byte : chip_.Dma(ram_.Load(descriptor + 4, 4), ram_.Load(descriptor + 2, 2)))
    for (const auto& terminal : terminals_) terminal(legible ? static_cast<char>(byte) : '?');
  ram_.Save(descriptor, 2, status & ~OWNED);
  // Uses the status read at the start, which still has the WRAP flag of the finished descriptor.
  transmit_descriptor_ = following(descriptor, status, transmit_base_);
  Poll();
}

void ConsoleUart::FinishReceive() {
  // The queue cannot be empty: the timer is armed only when a byte waits, and bytes are removed
  // only here.
  const Typed typed = typed_.front();
  typed_.pop_front();
  const u32 descriptor = receive_descriptor_;
  const u32 status = ram_.Load(descriptor, 2);
  for (u8& byte : chip_.Dma(ram_.Load(descriptor + 4, 4), 1)) byte = static_cast<u8>(typed.byte);
  // Each typed byte takes a descriptor of its own. The length is stored before OWNED is cleared,
  // so it is valid once the firmware gets the descriptor.
  ram_.Save(descriptor + 2, 2, 1);
  // With wrong line settings every byte arrives with a framing error, whatever was typed.
  ram_.Save(descriptor, 2, (status & ~OWNED) | (LineMatchesTerminal() ? typed.errors : FRAMING_ERROR));
  receive_descriptor_ = following(descriptor, status, receive_base_);
  Poll();
}

}  // namespace sim
