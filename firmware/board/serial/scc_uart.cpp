/*
 * Runs one SCC of the communications processor as a UART. `set_channel` fixes the index from which
 * registers, descriptor tables, pins, clock and interrupt source all follow, so it has to come
 * before `open`. `open` programs the stopped channel, enables it, lets its interrupts in and then
 * starts both directions. After that the interrupt thread enters through `service_isr`, and `poll`
 * acknowledges the events and moves bytes both ways. The four channels share the clock routing
 * register, which needs more than a port's lock.
 */
#include "board/serial/scc_uart.h"

#include "base/assert.h"
#include "board/parallel_port.h"
#include "kernel/clocks.h"
#include "kernel/cpm.h"
#include "kernel/critical_section.h"
#include "kernel/interrupts.h"

namespace zmx {
namespace {

constexpr u32 SCC_REGISTERS = 0x11A00;
constexpr u32 SCC_REGISTERS_SIZE = 0x20;

constexpr Register<u32> GSMR_L{0x00};
constexpr u32 GSMR_UART_MODE = 0x04;
constexpr u32 GSMR_ENABLE_BOTH = 0x30;

constexpr Register<u32> GSMR_H{0x04};
constexpr u32 GSMR_BYTE_WIDE_FIFOS = 0x60;

constexpr Register<u16> PSMR{0x08};
constexpr u16 PSMR_TWO_STOP_BITS = 0x4000;
constexpr int PSMR_LENGTH_SHIFT = 12;  // Data bits less five.
constexpr u16 PSMR_ODD_PARITY = 0x10;
constexpr u16 PSMR_EVEN_PARITY = 0x1A;

constexpr Register<u16> SCCE{0x10};  // Writing a 1 clears the event.
constexpr Register<u16> SCCM{0x14};
constexpr u16 EVENT_RECEIVED = 1;
constexpr u16 EVENT_SENT = 2;
constexpr u16 EVENT_BUSY = 4;  // A byte found no empty descriptor.
constexpr u16 ALL_EVENTS = 0xFFFF;

// Counted from the start of the internal registers, unlike the offsets above, which count from the
// channel's own block.
constexpr Register<u32> CMXSCR{0x11B08};  // A byte for each SCC, the first on top.

constexpr u32 PARAMETERS = 0x8000;
constexpr u32 PARAMETERS_SIZE = 0x100;
constexpr Register<u16> RBASE{0x00};
constexpr Register<u16> TBASE{0x02};
constexpr Register<u8> RFCR{0x04};
constexpr Register<u8> TFCR{0x05};
constexpr u8 FCR_BIG_ENDIAN = 0x10;
constexpr Register<u16> MRBLR{0x06};
constexpr Register<u16> MAX_IDL{0x38};
constexpr Register<u16> BRKCR{0x3C};
constexpr Register<u16> PAREC{0x3E};
constexpr Register<u16> FRMEC{0x40};
constexpr Register<u16> NOSEC{0x42};
constexpr Register<u16> BRKEC{0x44};
constexpr Register<u16> UADDR1{0x48};
constexpr Register<u16> UADDR2{0x4A};
constexpr Register<u16> TOSEQ{0x4E};
constexpr Register<u16> CONTROL_CHARACTERS{0x50};
constexpr u32 CONTROL_CHARACTER_COUNT = 8;
constexpr u16 END_OF_TABLE = 0x8000;
constexpr Register<u16> RCCM{0x60};
constexpr u16 RCCM_COMPARE_ALL_BITS = 0xC0FF;

constexpr u32 FIRST_SUB_BLOCK = 4;
constexpr int INTERRUPT_LEVEL = 12;

struct Wiring {
  u32 receive_pin;  // Of port D.
  u32 transmit_pin;
  ParallelPort::Option transmit_option;
  u8 clock_route;  // Both directions from the generator of the SCC's own number.
};

constexpr std::array<Wiring, 4> WIRINGS = {{
    {0x001, 0x002, ParallelPort::Option::SECOND, 0x00},
    {0x008, 0x010, ParallelPort::Option::FIRST, 0x09},
    {0x040, 0x080, ParallelPort::Option::FIRST, 0x12},
    {0x200, 0x400, ParallelPort::Option::FIRST, 0x1B},
}};

// Builds PSMR, with a fallback for each setting: a length outside 5-7 becomes 8 bits, a stop count
// other than 1 becomes two, and a parity that is neither none nor odd becomes even. Seven bits,
// odd parity and one stop bit give 2 << 12 | 0x10 = 0x2010.
u16 protocol_mode(const LineSettings& settings) {
  const u32 data_bits = settings.data_bits >= 5 && settings.data_bits <= 7 ? settings.data_bits : 8;
  auto mode = static_cast<u16>((data_bits - 5) << PSMR_LENGTH_SHIFT);
  if (settings.stop_bits != 1) mode |= PSMR_TWO_STOP_BITS;
  if (settings.parity != LineSettings::NO_PARITY)
    mode |= settings.parity == LineSettings::ODD_PARITY ? PSMR_ODD_PARITY : PSMR_EVEN_PARITY;
  return mode;
}

}  // namespace

void SccUart::set_channel(u32 index) {
  ZMX_ASSERT(index < WIRINGS.size());
  index_ = index;
  // Index 2, for example, has its block at 0x11A00 + 2 * 0x20 = 0x11A40.
  registers_ = internal_registers.At(SCC_REGISTERS + index * SCC_REGISTERS_SIZE);
}

// Dual-port RAM begins with the four receive tables, then the four transmit tables.
u32 SccUart::receive_table() const { return index_ * TABLE_SIZE; }
u32 SccUart::transmit_table() const { return (u32{WIRINGS.size()} + index_) * TABLE_SIZE; }

void SccUart::open(BufferedSerialPort& port, const LineSettings& settings) {
  // Set before interrupts are enabled, because the interrupt thread takes this port's lock.
  port_ = &port;
  reset(receive_table(), transmit_table());
  set_line(settings);

  // Before the first byte can leave: this clears the events, and a lost one would stall the writer.
  EnableInterrupts();
  tx_pump();
  rx_pump();
}

void SccUart::close() {
  // Empty if the channel was never opened. The handler stays attached, so a later `open` only has
  // to enable it again.
  if (interrupt_) intr_disable(*interrupt_);
  registers_.ClearBits(GSMR_L, GSMR_ENABLE_BOTH);
}

void SccUart::poll() {
  const u16 events = registers_.Read(SCCE);
  // Acknowledged before the rings are served: an event that comes during the work below stays set
  // and interrupts again, where a later clear would wipe it out unseen. Only the bits just read
  // are written back.
  registers_.Write(SCCE, events);
  if ((events & EVENT_BUSY) != 0) ++overruns_;

  rx_pump();
  CompleteTransmits();
  tx_pump();
}

void SccUart::set_line(const LineSettings& settings) const {
  ConnectPins();
  const u32 oversampling = StartClock(settings.baud);
  registers_.Write(PSMR, protocol_mode(settings));
  // Writes the whole register without the enable bits, so both directions stand still while the
  // parameters are replaced. They are enabled last, when everything they use is in place.
  registers_.Write(GSMR_L, oversampling | GSMR_UART_MODE);
  registers_.Write(GSMR_H, GSMR_BYTE_WIDE_FIFOS);
  InitialiseParameters();
  registers_.SetBits(GSMR_L, GSMR_ENABLE_BOTH);
}

void SccUart::ConnectPins() const {
  const Wiring& wiring = WIRINGS[index_];
  port_d.Dedicate(wiring.receive_pin, ParallelPort::Direction::IN, ParallelPort::Option::FIRST);
  port_d.Dedicate(wiring.transmit_pin, ParallelPort::Direction::OUT, wiring.transmit_option);
}

// Returns the clock-divide fields of GSMR_L.
u32 SccUart::StartClock(u32 baud) const {
  u32 generator = 0;
  u32 oversampling = 0;
  brg_divisor(baud, &generator, &oversampling);
  internal_registers.Write(brg_register(index_ + 1), generator | BRG_ENABLE);

  // The first SCC has the top byte: index 0 shifts by 24, index 3 by 0.
  const u32 shift = 24 - 8 * index_;
  // Each channel runs under its own port's lock, which does not keep the others out. Without this,
  // two channels opened at once could each write back the other's old byte.
  const CriticalSection shared_by_all_four;
  internal_registers.Modify(CMXSCR, 0xFFu << shift, u32{WIRINGS[index_].clock_route} << shift);
  return oversampling;
}

void SccUart::InitialiseParameters() const {
  const RegisterBlock parameters = dual_port_ram.At(PARAMETERS + index_ * PARAMETERS_SIZE);
  parameters.Write(RBASE, static_cast<u16>(receive_table()));
  parameters.Write(TBASE, static_cast<u16>(transmit_table()));
  parameters.Write(RFCR, FCR_BIG_ENDIAN);
  parameters.Write(TFCR, FCR_BIG_ENDIAN);
  parameters.Write(MRBLR, RECEIVE_BUFFER_SIZE);
  parameters.Write(MAX_IDL, 1);  // One idle character closes a buffer, so that no command waits in it.
  for (const Register<u16> unused : {BRKCR, PAREC, FRMEC, NOSEC, BRKEC, UADDR1, UADDR2, TOSEQ})
    parameters.Write(unused, 0);
  // An end mark in each entry leaves the table empty, so no received byte is taken for a control
  // character.
  for (u32 entry = 0; entry < CONTROL_CHARACTER_COUNT; ++entry)
    parameters.Write(CONTROL_CHARACTERS + 2 * entry, END_OF_TABLE);
  parameters.Write(RCCM, RCCM_COMPARE_ALL_BITS);

  // Comes after the writes above, since the command makes the processor take up the table
  // addresses from the parameters. The sub-blocks of the four SCCs are 4-7.
  cpm_command(cpm_command_word(index_, FIRST_SUB_BLOCK + index_, CPM_INIT_RX_AND_TX));
}

void SccUart::EnableInterrupts() {
  // Attached at the first `open` only; reopening uses the same handle.
  if (!interrupt_) {
    const int source = INTR_SOURCE_SCC1 + static_cast<int>(index_);
    // `service_isr` casts its argument back to `HwUart*`, so exactly that pointer type must go in.
    interrupt_ = intr_attach(source, INTERRUPT_LEVEL, service_isr, static_cast<HwUart*>(this));
  }
  // Leftover events are cleared before the mask lets any through, so that the first interrupt
  // belongs to this session.
  registers_.Write(SCCE, ALL_EVENTS);
  registers_.Write(SCCM, EVENT_RECEIVED | EVENT_SENT | EVENT_BUSY);
  intr_enable(*interrupt_);
}

}  // namespace zmx
