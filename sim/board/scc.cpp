/*
 * Moves bytes between a serial line and the buffers that descriptors in dual-port RAM point to,
 * timed by the UART settings. Writes to the registers or to the transmit table lead to
 * StartTransmit, which arms a timer for one character; FinishTransmit then fetches the byte, hands
 * it to the line and starts the next. Receive stores arriving bytes and closes the buffer when it
 * is full or the idle timer runs out. Both directions share CloseDescriptor and Signal, which sets
 * the interrupt line. No transfer starts until INIT_RX_AND_TX has loaded the cursors and Format
 * finds mode, clocks and pins in order.
 */
#include "sim/board/scc.h"

namespace sim {
namespace {

constexpr u32 REGISTERS = 0x11A00;
constexpr u32 REGISTERS_SIZE = 0x20;
enum : u32 { GSMR_L = 0x00, GSMR_H = 0x04, PSMR = 0x08, SCCE = 0x10, SCCM = 0x14 };

constexpr u32 MODE_MASK = 0x0F;
constexpr u32 MODE_UART = 0x04;
constexpr u32 TRANSMITTER_ON = 0x10;
constexpr u32 RECEIVER_ON = 0x20;
constexpr unsigned TRANSMIT_DIVIDER_SHIFT = 16;  // 1-3 oversample 8, 16 or 32 times; 0 not at all.
constexpr unsigned RECEIVE_DIVIDER_SHIFT = 14;
constexpr u32 DIVIDER_MASK = 3;

constexpr u16 TWO_STOP_BITS = 0x4000;
constexpr u16 PARITY_ON = 0x10;
constexpr u16 PARITY_EVEN = 0x02;
constexpr unsigned CHARACTER_LENGTH_SHIFT = 12;  // 5 to 8 data bits.
constexpr u16 CHARACTER_LENGTH_MASK = 3;

constexpr u16 EVENT_RECEIVED = 1;
constexpr u16 EVENT_SENT = 2;
constexpr u16 EVENT_BUSY = 4;

constexpr u32 CLOCK_ROUTES = 0x11B08;  // A byte for each SCC: the sources of its receive and transmit clocks.
constexpr unsigned RECEIVE_CLOCK_SHIFT = 3;
constexpr u32 CLOCK_SOURCE_MASK = 7;
constexpr u32 GENERATORS_REACHED = 4;  // The first four baud-rate generators.
constexpr unsigned FIRST_SUB_BLOCK = 4;
constexpr unsigned INIT_RX_AND_TX = 0;
constexpr unsigned FIRST_INTERRUPT = 40;

constexpr u32 PARAMETERS = 0x8000;
constexpr u32 PARAMETERS_SIZE = 0x100;
enum : u32 { RBASE = 0x00, TBASE = 0x02, MRBLR = 0x06, MAX_IDL = 0x38 };

constexpr u32 DESCRIPTOR_SIZE = 8;
constexpr u32 MAX_TABLE_SIZE = 16 * DESCRIPTOR_SIZE;
enum : u32 { BD_STATUS = 0, BD_LENGTH = 2, BD_BUFFER = 4 };
// Set while the channel may use the descriptor; CloseDescriptor clears it to give the buffer back
// to the firmware.
constexpr u32 BD_OWNED = 0x8000;
constexpr u32 BD_WRAP = 0x2000;
constexpr u32 BD_INTERRUPT = 0x1000;

// Port D. Only SCC1's transmit pin is its second function.
constexpr u32 receive_pin(unsigned index) { return 1u << 3 * index; }
// Each SCC takes three bits of the port: index 2 receives on 0x40 and transmits on 0x80.
constexpr u32 transmit_pin(unsigned index) { return 2u << 3 * index; }

// The port has two line drivers; either will do.
constexpr u32 RS232_ENABLES_WORD = 1793;
constexpr u32 rs422_select_pin(unsigned index) { return 0x40u << index; }  // Port A.

}  // namespace

Scc::Scc(Mpc8270& chip, Fpga& fpga, unsigned index)
    : chip_(chip),
      ram_(chip.dual_port_ram()),
      fpga_(fpga),
      index_(index),
      idle_(chip.engine(), [this] { CloseReceiveBuffer(); }),
      transmitter_(chip.engine(), [this] { FinishTransmit(); }) {
  chip.internal().Map(REGISTERS + index * REGISTERS_SIZE, REGISTERS_SIZE, *this);
  chip.AddLatches(CLOCK_ROUTES, 4);
  chip.OnCommand(FIRST_SUB_BLOCK + index, [this](unsigned opcode) {
    if (opcode == INIT_RX_AND_TX) InitialiseParameters();
  });
}

void Scc::PlugInto(SerialLine& line) {
  line_ = &line;
  line.Attach(*this);
}

// The cursors keep their old values, but with initialised_ false Format returns nothing, which
// holds up both directions until the next INIT_RX_AND_TX.
void Scc::Reset() {
  mode_ = mode_high_ = 0;
  protocol_mode_ = events_ = event_mask_ = 0;
  initialised_ = false;
  idle_.Cancel();
  transmitter_.Cancel();
  Signal(0);
}

u32 Scc::Read(u32 offset, unsigned bytes) {
  if (bytes == 4 && offset == GSMR_L) return mode_;
  if (bytes == 4 && offset == GSMR_H) return mode_high_;
  if (bytes == 2 && offset == PSMR) return protocol_mode_;
  if (bytes == 2 && offset == SCCE) return events_;
  if (bytes == 2 && offset == SCCM) return event_mask_;
  return chip_.nothing().Read(offset, bytes);
}

void Scc::Write(u32 offset, unsigned bytes, u32 value) {
  if (bytes == 4 && offset == GSMR_L) {
    mode_ = value;
    // Switching a direction off drops its pending timer. The cursor does not move, so a character
    // cut short here is sent from its start once the transmitter is on again.
    if ((mode_ & RECEIVER_ON) == 0) idle_.Cancel();
    if ((mode_ & TRANSMITTER_ON) == 0) transmitter_.Cancel();
    StartTransmit();
  } else if (bytes == 4 && offset == GSMR_H) {
    mode_high_ = value;
  } else if (bytes == 2 && offset == PSMR) {
    protocol_mode_ = static_cast<u16>(value);
  } else if (bytes == 2 && offset == SCCE) {
    // Writing a 1 clears that event: with events 3, writing 1 leaves 2.
    events_ &= static_cast<u16>(~value);
  } else if (bytes == 2 && offset == SCCM) {
    event_mask_ = static_cast<u16>(value);
  } else {
    chip_.nothing().Write(offset, bytes, value);
  }
  // Adds no event, but recomputes the interrupt line, since the write may have changed the events
  // or their mask.
  Signal(0);
}

// Events gather even while masked, so unmasking one later raises the line at once.
void Scc::Signal(u16 events) {
  events_ |= events;
  chip_.interrupts().SetLine(FIRST_INTERRUPT + index_, (events_ & event_mask_) != 0);
}

u32 Scc::Parameter(u32 offset) const { return ram_.Load(PARAMETERS + index_ * PARAMETERS_SIZE + offset, 2); }

// The table addresses are read only here, so changing RBASE or TBASE takes effect at the next
// command. MRBLR and MAX_IDL, by contrast, are read again as bytes arrive.
void Scc::InitialiseParameters() {
  receive_ = {.table = Parameter(RBASE), .descriptor = Parameter(RBASE)};
  transmit_ = {.table = Parameter(TBASE), .descriptor = Parameter(TBASE)};
  // A driver that marks a descriptor as owned touches no register, so this watch is what wakes the
  // transmitter.
  ram_.Watch(*this, transmit_.table, MAX_TABLE_SIZE);
  initialised_ = true;
}

bool Scc::PinsConnected() const {
  const ParallelPort& port = chip_.port('D');
  // Both pins must be given to the peripheral, with only the transmit pin as an output.
  const u32 pins = receive_pin(index_) | transmit_pin(index_);
  return (port.dedicated() & pins) == pins && (port.direction() & pins) == transmit_pin(index_) &&
         (port.special_option() & pins) == (index_ == 0 ? transmit_pin(index_) : 0);
}

// 0 unless both directions have the same generator and the same oversampling.
u32 Scc::BaudRate() const {
  const u32 route = chip_.Latch(CLOCK_ROUTES + index_, 1);
  const u32 source = route & CLOCK_SOURCE_MASK;
  const u32 divide = mode_ >> TRANSMIT_DIVIDER_SHIFT & DIVIDER_MASK;
  // Route 0x09 holds source 1 in both fields and so selects generator 2. With both divider fields
  // at 2, its rate is divided by 4 << 2 = 16.
  if (route != (source << RECEIVE_CLOCK_SHIFT | source) || source >= GENERATORS_REACHED || divide == 0 ||
      divide != (mode_ >> RECEIVE_DIVIDER_SHIFT & DIVIDER_MASK))
    return 0;
  return chip_.BaudRateGeneratorHz(source + 1) / (4u << divide);
}

std::optional<LineFormat> Scc::Format() const {
  const u32 baud = BaudRate();
  if (!initialised_ || (mode_ & MODE_MASK) != MODE_UART || baud == 0 || !PinsConnected()) return std::nullopt;

  using enum LineFormat::Parity;
  const LineFormat::Parity parity = (protocol_mode_ & PARITY_EVEN) != 0 ? EVEN : ODD;
  return LineFormat{.baud = baud,
                    .data_bits = 5u + (protocol_mode_ >> CHARACTER_LENGTH_SHIFT & CHARACTER_LENGTH_MASK),
                    .parity = (protocol_mode_ & PARITY_ON) != 0 ? parity : NONE,
                    .stop_bits = (protocol_mode_ & TWO_STOP_BITS) != 0 ? 2u : 1u};
}

bool Scc::Driving() const {
  const ParallelPort& port = chip_.port('A');
  const bool rs232 = fpga_.configured() && (fpga_.Word(RS232_ENABLES_WORD) >> index_ & 1) != 0;
  // A select pin counts only if it is high and actually driven as an output.
  return rs232 || (port.levels() & port.outputs() & rs422_select_pin(index_)) != 0;
}

bool Scc::Owns(const Cursor& cursor) const {
  return (ram_.Load(cursor.descriptor + BD_STATUS, 2) & BD_OWNED) != 0;
}

// Null, after a bus error, when the buffer is not in memory.
u8* Scc::NextByte(const Cursor& cursor) {
  const std::span<u8> byte = chip_.Dma(ram_.Load(cursor.descriptor + BD_BUFFER, 4) + cursor.bytes_done, 1);
  // Callers stop on null without advancing the cursor, so the descriptor stays owned.
  if (byte.empty()) chip_.core().RaiseMachineCheck();
  return byte.data();
}

// The status is read once, before ownership is cleared, and the cursor moves on before Signal, so
// the interrupt finds the descriptor already released.
void Scc::CloseDescriptor(Cursor& cursor, u16 event) {
  const u32 status = ram_.Load(cursor.descriptor + BD_STATUS, 2);
  ram_.Save(cursor.descriptor + BD_STATUS, 2, status & ~BD_OWNED);
  cursor.descriptor = (status & BD_WRAP) != 0 ? cursor.table : cursor.descriptor + DESCRIPTOR_SIZE;
  cursor.bytes_done = 0;
  if ((status & BD_INTERRUPT) != 0) Signal(event);
}

void Scc::Receive(u8 byte) {
  const std::optional<LineFormat> format = Format();
  if (!format || (mode_ & RECEIVER_ON) == 0) return;
  // With no buffer to take it, the byte is lost and only the busy event records it.
  if (!Owns(receive_)) return Signal(EVENT_BUSY);

  u8* place = NextByte(receive_);
  if (place == nullptr) return;
  *place = byte;
  // If the buffer is not yet full, the idle timer is set below: a MAX_IDL of 2 gives 5/2 character
  // times, and 0 leaves a partial buffer open.
  if (++receive_.bytes_done >= Parameter(MRBLR)) return CloseReceiveBuffer();

  // A byte is seen here only when it ends, so one that follows at once needs half a character of grace.
  if (const u32 idle = Parameter(MAX_IDL); idle != 0)
    idle_.After(format->CharacterTime() * (2 * idle + 1) / 2);
}

void Scc::CloseReceiveBuffer() {
  // Without this, a timer left over from a buffer that filled up could close the next one while it
  // is still empty.
  idle_.Cancel();
  // The length has to be saved first, because CloseDescriptor resets the count and moves to the
  // next descriptor.
  ram_.Save(receive_.descriptor + BD_LENGTH, 2, receive_.bytes_done);
  CloseDescriptor(receive_, EVENT_RECEIVED);
}

void Scc::StartTransmit() {
  // Calls come from register writes, RAM writes and the end of each byte; the armed() test keeps
  // them from restarting a character already on its way.
  if (transmitter_.armed() || (mode_ & TRANSMITTER_ON) == 0 || !Owns(transmit_)) return;
  if (const std::optional<LineFormat> format = Format()) transmitter_.After(format->CharacterTime());
}

// The byte is fetched as late as can be, which shows up a driver that reuses a buffer too soon.
void Scc::FinishTransmit() {
  const u8* byte = NextByte(transmit_);
  if (byte == nullptr) return;
  if (line_ != nullptr) line_->Carry(*this, *byte);

  if (++transmit_.bytes_done >= ram_.Load(transmit_.descriptor + BD_LENGTH, 2))
    CloseDescriptor(transmit_, EVENT_SENT);
  // Continues with the next byte of this buffer or the first of the next descriptor, and stops if
  // that one is not owned.
  StartTransmit();
}

}  // namespace sim
