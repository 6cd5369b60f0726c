/*
 * Moves frames between two descriptor rings in main memory and the cable. Software fills in the
 * parameters, gives the command that loads both ring positions, and enables each direction in the
 * mode register; before that nothing is sent or taken. Sending is tried after a register write, a
 * write to the watched descriptor, a change of the stall or the end of a frame, and a timer stands
 * for the time on the wire. Receiving is finished within the call. Both directions share one event
 * register, which drives one interrupt line.
 */
#include "sim/board/fast_ethernet.h"

#include <algorithm>

namespace sim {
namespace {

constexpr u32 FIRST_REGISTERS = 0x11300;
constexpr u32 FIRST_PARAMETERS = 0x8400;
constexpr unsigned FIRST_SOURCE = 32;
constexpr unsigned FIRST_SUB_BLOCK = 0x10;
constexpr u32 CMXFCR = 0x11B04;

enum Register : u32 { GFMR = 0x00, FPSMR = 0x04, FCCE = 0x10, FCCM = 0x14 };
constexpr u32 GFMR_MODE = 0x0F;
constexpr u32 GFMR_ETHERNET = 0x0C;
constexpr u32 GFMR_TRANSMIT = 0x10;
constexpr u32 GFMR_RECEIVE = 0x20;
constexpr u32 FPSMR_PROMISCUOUS = 0x00400000;

constexpr u16 EVENT_TXB = 0x02;
constexpr u16 EVENT_BSY = 0x04;
constexpr u16 EVENT_RXF = 0x08;

enum ParameterOffset : u32 {
  RBASE = 0x0C,
  TBASE = 0x1C,
  GADDR_H = 0x60,
  GADDR_L = 0x64,
  MFLR = 0x70,
  PADDR = 0x72,
  MINFLR = 0xA8,
  MAXD1 = 0xB8,
};

constexpr u32 DESCRIPTOR_SIZE = 8;
constexpr u32 OWNED = 0x8000;
constexpr u32 PAD = 0x4000;
constexpr u32 WRAP = 0x2000;
constexpr u32 INTERRUPT = 0x1000;
constexpr u32 LAST = 0x0800;
constexpr u32 FIRST = 0x0400;
constexpr u32 TOO_LONG = 0x0020;

// The register of the frame check, before it is inverted.
u32 crc32(ByteView bytes) {
  u32 crc = UINT32_MAX;
  for (const u8 byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
  }
  return crc;
}

// The six highest bits of that register, the highest of them counting least.
u32 group_hash(ByteView address) {
  const u32 crc = crc32(address);
  u32 hash = 0;
  // Bit 31 of the register becomes bit 0 of the hash, and bit 26 becomes bit 5.
  for (unsigned bit = 0; bit < 6; ++bit) hash |= (crc >> (31 - bit) & 1) << bit;
  return hash;
}

}  // namespace

FastEthernet::FastEthernet(Mpc8270& chip, unsigned unit)
    : chip_(chip),
      memory_(chip.memory()),
      unit_(unit),
      transmitter_(chip.engine(), [this] { FinishTransmit(); }) {
  chip.internal().Map(FIRST_REGISTERS + 0x20 * unit, 0x20, *this);
  chip.AddLatches(CMXFCR, 4);
  // The opcode is ignored: any command to this sub-block reloads both rings.
  chip.OnCommand(FIRST_SUB_BLOCK + unit, [this](unsigned /*opcode*/) { InitialiseParameters(); });
}

// The event and mask registers are the upper halves of their words.
u32 FastEthernet::Read(u32 offset, unsigned bytes) {
  // Events of 0x0008 read as 0x00080000 in a 32-bit access, and unshifted in a narrower one.
  const unsigned shift = bytes == 4 ? 16 : 0;
  if (offset == FCCE) return u32{events_} << shift;
  if (offset == FCCM) return u32{event_mask_} << shift;
  if (offset == FPSMR) return protocol_mode_;
  return offset == GFMR ? mode_ : 0;
}

void FastEthernet::Write(u32 offset, unsigned bytes, u32 value) {
  const auto upper_half = static_cast<u16>(bytes == 4 ? value >> 16 : value);
  if (offset == GFMR) mode_ = value;
  if (offset == FPSMR) protocol_mode_ = value;
  // Writing a one clears that event: 0x0A with 0x08 written leaves 0x02.
  if (offset == FCCE) events_ &= ~upper_half;
  if (offset == FCCM) event_mask_ = upper_half;
  // Adds no event, but brings the interrupt line into step with the new events or mask.
  Signal(0);
  // Descriptors may have been queued before the transmitter was enabled, so a mode write has to
  // look for them.
  StartTransmit();
}

void FastEthernet::Reset() {
  mode_ = protocol_mode_ = 0;
  events_ = event_mask_ = 0;
  // The command must be given again after a reset. The stall and the pending error bits survive
  // it.
  initialised_ = false;
  transmitter_.Cancel();
  Signal(0);
}

u32 FastEthernet::Parameter(u32 offset, unsigned bytes) const {
  // Each unit has its own page: TBASE of unit 1 is at 0x8400 + 0x100 + 0x1C = 0x851C.
  return chip_.dual_port_ram().Load(FIRST_PARAMETERS + 0x100 * unit_ + offset, bytes);
}

void FastEthernet::InitialiseParameters() {
  receive_descriptor_ = Parameter(RBASE, 4);
  transmit_descriptor_ = Parameter(TBASE, 4);
  // The two bytes watched are the status, so setting OWNED there is enough to start a frame.
  memory_.Watch(*this, transmit_descriptor_, 2);
  initialised_ = true;
}

bool FastEthernet::Enabled(u32 direction) const {
  return initialised_ && (mode_ & GFMR_MODE) == GFMR_ETHERNET && (mode_ & direction) != 0;
}

void FastEthernet::Signal(u16 events) {
  // An event latches even while masked, and raises the line once the mask lets it through.
  events_ |= events;
  chip_.interrupts().SetLine(FIRST_SOURCE + unit_, (events_ & event_mask_) != 0);
}

bool FastEthernet::Accepts(ByteView frame) const {
  const ByteView to = frame.first(BROADCAST_MAC.size());
  if (std::ranges::equal(to, BROADCAST_MAC) || (protocol_mode_ & FPSMR_PROMISCUOUS) != 0) return true;
  if ((to[0] & 1) != 0) {
    const u32 hash = group_hash(to);
    // Bits count from the top: hash 40 is in GADDR_L, 40 % 32 = 8, mask 0x00800000.
    return (Parameter(hash < 32 ? GADDR_H : GADDR_L, 4) & 0x80000000 >> hash % 32) != 0;
  }
  for (u32 i = 0; i < to.size(); ++i)  // The station address is stored backwards.
    if (Parameter(PADDR + 5 - i, 1) != to[i]) return false;
  return true;
}

void FastEthernet::Receive(ByteView frame) {
  // Lengths in the parameters and descriptors include the CRC, so a 60-byte frame counts as 64.
  const auto length = static_cast<u32>(frame.size() + ETHERNET_CRC_SIZE);
  // The size test has to come before Accepts, which takes the first six bytes unchecked.
  if (!Enabled(GFMR_RECEIVE) || frame.size() < ETHERNET_HEADER_SIZE) return;
  if (length < Parameter(MINFLR, 2) || !Accepts(frame)) return;

  const u32 descriptor = receive_descriptor_;
  const u32 status = memory_.Load(descriptor, 2);
  // With no free descriptor the frame is lost, and the ring position stays where it is for the
  // next one.
  if ((status & OWNED) == 0) return Signal(EVENT_BSY);

  // The check bytes are stored too, but no driver reads them, so they are not worked out.
  const std::span<u8> buffer =
      chip_.Dma(memory_.Load(descriptor + 4, 4), std::min(length, Parameter(MAXD1, 2)));
  if (buffer.empty()) return chip_.core().RaiseMachineCheck();
  const size_t stored = std::min(frame.size(), buffer.size());
  // With room for 64 bytes, a 60-byte frame is copied and the last 4 are filled. A smaller buffer
  // cuts the frame short, though the descriptor still gets its full length.
  std::fill(std::copy_n(frame.begin(), stored, buffer.begin()), buffer.end(), u8{0xCC});

  // Injected errors mark one stored frame only; frames turned away above do not use them up.
  const u32 errors = std::exchange(next_errors_, 0) | (length > Parameter(MFLR, 2) ? TOO_LONG : 0);
  memory_.Save(descriptor + 2, 2, length);
  // Written after the length, because a status without OWNED gives the descriptor back to
  // software.
  memory_.Save(descriptor, 2, (status & (WRAP | INTERRUPT)) | FIRST | LAST | errors);
  receive_descriptor_ = (status & WRAP) != 0 ? Parameter(RBASE, 4) : descriptor + DESCRIPTOR_SIZE;
  if ((status & INTERRUPT) != 0) Signal(EVENT_RXF);
}

void FastEthernet::StallTransmitter(bool stalled) {
  // A frame already on the wire still finishes; the stall holds back the one after it.
  stalled_ = stalled;
  StartTransmit();
}

void FastEthernet::OnRamWrite(u32 /*offset*/) { StartTransmit(); }

void FastEthernet::StartTransmit() {
  // An armed timer means a frame is on the wire, and outgoing_ holds only one.
  if (!Enabled(GFMR_TRANSMIT) || stalled_ || transmitter_.armed()) return;
  const u32 status = memory_.Load(transmit_descriptor_, 2);
  if ((status & OWNED) == 0) return;

  const ByteView buffer =
      chip_.Dma(memory_.Load(transmit_descriptor_ + 4, 4), memory_.Load(transmit_descriptor_ + 2, 2));
  if (buffer.empty()) return chip_.core().RaiseMachineCheck();
  // Copied now, so later changes to the buffer do not reach a frame already on its way.
  outgoing_.assign(buffer.begin(), buffer.end());
  if ((status & PAD) != 0) outgoing_.resize(std::max(outgoing_.size(), ETHERNET_MIN_FRAME));
  // 60 bytes take (60 + 24) * 80 ns = 6.72 us.
  transmitter_.After(time_on_wire(outgoing_.size()));
}

void FastEthernet::FinishTransmit() {
  const u32 status = memory_.Load(transmit_descriptor_, 2);
  memory_.Save(transmit_descriptor_, 2, status & ~OWNED);
  transmit_descriptor_ = (status & WRAP) != 0 ? Parameter(TBASE, 4) : transmit_descriptor_ + DESCRIPTOR_SIZE;
  memory_.Watch(*this, transmit_descriptor_, 2);
  if ((status & INTERRUPT) != 0) Signal(EVENT_TXB);
  // Must come before StartTransmit, which fills outgoing_ with the next frame.
  Transmit(outgoing_);
  // The next descriptor may have been handed over before it was watched, so it is checked here.
  StartTransmit();
}

}  // namespace sim
