/*
 * Presents an ATA controller as a PCI function whose channel 1 passes accesses on to the compact
 * flash card. Read and Write choose the target by BAR, offset and width, while the memory window
 * is backed by words_. UpdateInterrupt derives the interrupt line from the card and the mask bit,
 * so it runs after a reset, a card change or a window write.
 */
#include "sim/board/sii0680.h"

namespace sim {
namespace {

constexpr unsigned INTERRUPT_SOURCE = 19;

enum Bar : unsigned { COMMAND_0, CONTROL_0, COMMAND_1, CONTROL_1, BUS_MASTER, WINDOW };
constexpr u32 DATA = 0;
constexpr u32 DEVICE_CONTROL = 2;

constexpr unsigned INTERRUPT_PIN = 0x3C;
constexpr unsigned CLOCK_CONFIGURATION = 0x88;

constexpr u32 CONFIGURATION = 0x48;
constexpr u32 CHANNEL_1_MASKED = 1u << 23;
constexpr u32 CHANNEL_0_STATUS = 0xA0;
constexpr u32 CHANNEL_1_STATUS = 0xE0;
constexpr u32 INTERRUPT_PENDING = 1u << 11;

}  // namespace

Sii0680::Sii0680(Mpc8270& chip, PciBridge& bridge, CompactFlash& card)
    : PciFunction(0x1095, 0x0680), chip_(chip), card_(card) {
  for (const Bar bar : {COMMAND_0, COMMAND_1}) AddBar(bar, BAR_IO, 8);
  for (const Bar bar : {CONTROL_0, CONTROL_1}) AddBar(bar, BAR_IO, 4);
  AddBar(BUS_MASTER, BAR_IO, 16);
  AddBar(WINDOW, BAR_MEMORY, sizeof words_);
  Define(INTERRUPT_PIN, 0x0100, 0xFF);
  Define(CLOCK_CONFIGURATION, 0x00010000, 0x00300000);
  bridge.Plug(PLACE, *this);
  card.OnInterruptChange([this] { UpdateInterrupt(); });
}

void Sii0680::Reset() {
  PciFunction::Reset();
  words_ = {};
  card_.Reset();
  UpdateInterrupt();
}

u32 Sii0680::Word(u32 offset) const {
  // The pending bit is taken from the card at each read and is never stored, so it cannot go
  // stale.
  return words_[offset / 4] | (offset == CHANNEL_1_STATUS && card_.interrupt() ? INTERRUPT_PENDING : 0);
}

u32 Sii0680::Read(Hit hit, unsigned bytes) {
  if (hit.bar == COMMAND_1 && hit.offset == DATA && bytes == 2) return card_.ReadData();
  // words_ holds register values in their own bit order; whole-word accesses swap the bytes for
  // the big-endian processor.
  if (hit.bar == WINDOW && bytes == 4) return __builtin_bswap32(Word(hit.offset));
  if (bytes != 1) return chip_.nothing().Read(hit.offset, bytes);
  switch (hit.bar) {
    case COMMAND_1:
      return card_.ReadRegister(hit.offset);
    case CONTROL_1:
      return card_.AlternateStatus();
    case WINDOW:
      // Byte reads need no swap: offset 0x49 gives bits 8 to 15 of the word at 0x48.
      return Word(hit.offset & ~3u) >> 8 * (hit.offset % 4) & 0xFF;
    default:
      return CompactFlash::FLOATING_BUS;
  }
}

void Sii0680::Write(Hit hit, unsigned bytes, u32 value) {
  if (hit.bar == COMMAND_1 && hit.offset == DATA && bytes == 2)
    return card_.WriteData(static_cast<u16>(value));
  if (bytes != (hit.bar == WINDOW ? 4 : 1)) return chip_.nothing().Write(hit.offset, bytes, value);
  if (hit.bar == COMMAND_1) card_.WriteRegister(hit.offset, static_cast<u8>(value));
  if (hit.bar == CONTROL_1 && hit.offset == DEVICE_CONTROL) card_.WriteControl(static_cast<u8>(value));
  if (hit.bar != WINDOW) return;

  const bool status = hit.offset == CHANNEL_0_STATUS || hit.offset == CHANNEL_1_STATUS;
  words_[hit.offset / 4] = __builtin_bswap32(value) & ~(status ? INTERRUPT_PENDING : 0);
  UpdateInterrupt();
}

void Sii0680::UpdateInterrupt() {
  // Masking holds back only the interrupt line; Word still shows the request as pending.
  const bool masked = (words_[CONFIGURATION / 4] & CHANNEL_1_MASKED) != 0;
  chip_.interrupts().SetLine(INTERRUPT_SOURCE, card_.interrupt() && !masked);
}

}  // namespace sim
