/*
 * Passes bytes between two FIFOs and a serial line, one character at a time. Every register write
 * tries to start the transmitter, which needs both the enable and the send bit; its timer then
 * hands over the byte and starts the next. Events tell software of arrivals and of an empty
 * transmit FIFO.
 */
#include "sim/board/fpga_uart.h"

namespace sim {
namespace {

enum Word : u32 {
  TRANSMIT_DATA,
  CONTROL,
  TRANSMIT_LEVEL,
  RECEIVE_DATA,
  RESET,
  RECEIVE_COUNT,
  BOUND,
  FIFO_SIZE
};
constexpr u32 WORDS_THAT_ACT = 8;

constexpr u32 CONTROL_ENABLE = 1;
constexpr u32 CONTROL_SEND = 2;

constexpr u32 OUTPUT_ENABLES_WORD = 777;

}  // namespace

FpgaUart::FpgaUart(Engine& engine, Fpga& fpga, const Wiring& wiring)
    : fpga_(fpga), wiring_(wiring), transmitter_(engine, [this] { FinishTransmit(); }) {
  // Channel T1 starts at word 96, so it claims byte offsets 0x180 to 0x19F.
  fpga.registers().Map(4 * wiring.first_word, 4 * WORDS_THAT_ACT, *this);
}

void FpgaUart::PlugInto(SerialLine& line) {
  line_ = &line;
  line.Attach(*this);
}

void FpgaUart::Reset() {
  control_ = 0;
  ClearFifos();
}

void FpgaUart::ClearFifos() {
  outgoing_.clear();
  incoming_.clear();
  // FinishTransmit takes the front byte without a test, so the timer must not outlive the FIFO's
  // contents.
  transmitter_.Cancel();
}

std::optional<LineFormat> FpgaUart::Format() const {
  return (control_ & CONTROL_ENABLE) != 0 ? std::optional(FORMAT) : std::nullopt;
}

bool FpgaUart::Driving() const {
  // A zero mask always matches, so such a channel drives its line whenever the FPGA is configured.
  return fpga_.configured() &&
         (fpga_.Word(OUTPUT_ENABLES_WORD) & wiring_.driver_enable) == wiring_.driver_enable;
}

u32 FpgaUart::Read(u32 offset, unsigned /*bytes*/) {
  switch (offset / 4) {
    case CONTROL:
      return control_;
    case TRANSMIT_LEVEL:
      // The byte being sent stays in the FIFO until it has left, and is counted here.
      return static_cast<u32>(outgoing_.size());
    case RECEIVE_COUNT:
      return static_cast<u32>(incoming_.size());
    case FIFO_SIZE:
      return TRANSMIT_FIFO_SIZE;
    case RECEIVE_DATA: {
      if (incoming_.empty()) return 0;
      const u8 byte = incoming_.front();
      incoming_.pop_front();
      return byte;
    }
    default:
      return 0;
  }
}

void FpgaUart::Write(u32 offset, unsigned /*bytes*/, u32 value) {
  const u32 word = offset / 4;
  if (word == TRANSMIT_DATA && outgoing_.size() < TRANSMIT_FIFO_SIZE)
    outgoing_.push_back(static_cast<u8>(value));
  if (word == CONTROL) control_ = value;
  // Only the value 1 clears the FIFOs, and the control word is kept.
  if (word == RESET && value == 1) ClearFifos();
  StartTransmit();
}

void FpgaUart::Receive(u8 byte) {
  if (incoming_.size() < RECEIVE_FIFO_SIZE) incoming_.push_back(byte);
  // Raised even if the FIFO was full and the byte was dropped.
  fpga_.RaiseEvents(wiring_.receive_event);
}

void FpgaUart::StartTransmit() {
  const bool sending = (control_ & CONTROL_ENABLE) != 0 && (control_ & CONTROL_SEND) != 0;
  // A write during a character must not start its time again.
  if (sending && !outgoing_.empty() && !transmitter_.armed()) transmitter_.After(FORMAT.CharacterTime());
}

void FpgaUart::FinishTransmit() {
  const u8 byte = outgoing_.front();
  outgoing_.pop_front();
  if (line_ != nullptr) line_->Carry(*this, byte);

  // For T1 the receive event is 1 << 8, so this is 1 << 9.
  if (outgoing_.empty()) fpga_.RaiseEvents(wiring_.receive_event << 1);
  StartTransmit();
}

}  // namespace sim
